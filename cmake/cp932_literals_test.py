#!/usr/bin/env python3
"""Tests of cp932_literals.py, the step that writes nuruka's texts as CP932.

Run: python3 cmake/cp932_literals_test.py (ctest runs it as cp932_literals).
"""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cp932_literals  # pylint: disable=wrong-import-position

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                      "cp932_literals.py")


def body(text):
  """The converted text without its #line directive."""
  converted, messages = cp932_literals.convert_text(text, "x.cc")
  if messages:
    raise AssertionError("unexpected errors for %r: %s" % (text, messages))
  first, rest = converted.split("\n", 1)
  assert first == '#line 1 "x.cc"', first
  return rest


class ConvertTextTest(unittest.TestCase):

  def test_cases(self):
    # Each row: source text, the text the compiler gets.
    cases = [
        # Texts become octal escapes of their CP932 bytes.
        ('"ア"', r'"\203\101"'),
        ('"人間Ⅰ"', r'"\220\154\212\324\207\124"'),
        ('const char k[] = "[エラー]\\n";',
         r'const char k[] = "[\203\107\203\211\201\133]\n";'),
        ("'ア'", r"'\203\101'"),
        # CP932 trail bytes that are a backslash (ソ, 表) stay escapes.
        ('"ソ表"', r'"\203\134\225\134"'),
        # A digit or hex digit after a text is never swallowed by an escape,
        # nor a text by an escape before it.
        ('"Ⅰ1a"', r'"\207\1241a"'),
        ('"\\x83ア\\1ア"', r'"\x83\203\101\1\203\101"'),
        ('"\\\\ア\\"ア"', r'"\\\203\101\"\203\101"'),
        # Universal character names in ordinary literals; one naming an
        # ASCII character is left alone.
        ('"\\u30A2\\U00002160"', r'"\203\101\207\124"'),
        ('"\\u0041"', '"\\u0041"'),
        # Encoding prefixes keep their own encodings.
        ('u8"ア" u"ア" U"ア" L"ア" u8\'a\'', 'u8"ア" u"ア" U"ア" L"ア" u8\'a\''),
        ('u8R"(ア)"', 'u8R"(ア)"'),
        # Identifiers ending like a prefix are no prefix.
        ('FOO_L"ア"', r'FOO_L"\203\101"'),
        # Comments and directives that hold no literals are copied.
        ('// "ア" \'\n"ア"', '// "ア" \'\n' + r'"\203\101"'),
        ('/* "ア"\n\' */ "ア"', '/* "ア"\n\' */ ' + r'"\203\101"'),
        ('// a \\\n "ア" still a comment\n"ア"',
         '// a \\\n "ア" still a comment\n' + r'"\203\101"'),
        ('#error don\'t "ア"\n"ア"', '#error don\'t "ア"\n' + r'"\203\101"'),
        ('#include "ア.h"\n', '#include "ア.h"\n'),
        ('#define K "ア"\n', r'#define K "\203\101"' + '\n'),
        # Digit separators start no character literal.
        ("int n = 1'000'000; \"ア\"", "int n = 1'000'000; " + r'"\203\101"'),
        ("0x1'F + 1e+5'", "0x1'F + 1e+5'"),
        # A literal continued by a line splice.
        ('"ア\\\nイ"', '"\\203\\101\\\n\\203\\103"'),
        # A raw string with texts becomes one literal per line.
        ('R"(ア\\"?)"', r'"\203\101\\\"\?"'),
        ('R"x(a)"\nア)x"_s', '"a)\\"\\n" \\\n"\\203\\101"_s'),
        ('R"(plain\n)"', 'R"(plain\n)"'),
        # An unterminated quote (a skipped #if block, say) is copied.
        ("#if 0\ndon't \"ア\n#endif\n", "#if 0\ndon't \"ア\n#endif\n"),
        # Non-ASCII outside literals is copied.
        ("int ア = 1;", "int ア = 1;"),
    ]
    for source, expected in cases:
      self.assertEqual(expected, body(source), source)

  def test_line_directive_and_line_count(self):
    text = '// 人間\n#include "a.h"\nconst char* k = "人間";\n'
    converted, _ = cp932_literals.convert_text(text, "/src/data/k.cc")
    self.assertTrue(converted.startswith('#line 1 "/src/data/k.cc"\n'))
    self.assertEqual(text.count("\n") + 1, converted.count("\n"))
    converted, _ = cp932_literals.convert_text("", 'C:\\a "b"\\k.cc')
    self.assertEqual('#line 1 "C:\\\\a \\"b\\"\\\\k.cc"\n', converted)

  def test_byte_order_mark_is_dropped(self):
    self.assertEqual(r'"\203\101"', body('\ufeff"ア"'))

  def test_errors_name_file_line_and_column(self):
    # ¥ is one: other converters make it 0x5C, a backslash.
    cases = [
        ('"a"\n  "¥"', ["x.cc:2:4: error: character U+00A5 '¥' has no "
                        "CP932 (Shift-JIS) form"]),
        ("'\U0001F3B2' \"\\U0001F3B2\"",
         ["x.cc:1:2: error: character U+1F3B2 '\U0001F3B2' has no CP932 "
          "(Shift-JIS) form",
          "x.cc:1:6: error: character U+1F3B2 '\U0001F3B2' has no CP932 "
          "(Shift-JIS) form"]),
        ('R"(\n¥)"', ["x.cc:2:1: error: character U+00A5 '¥' has no "
                       "CP932 (Shift-JIS) form"]),
        ('"\\ア"', ["x.cc:1:2: error: unknown escape sequence '\\ア'"]),
    ]
    for source, expected in cases:
      _, messages = cp932_literals.convert_text(source, "x.cc")
      self.assertEqual(expected, messages, source)

  def test_unmappable_text_in_comment_or_u8_literal_is_fine(self):
    self.assertEqual('// ¥\nu8"¥"', body('// ¥\nu8"¥"'))


class CommandTest(unittest.TestCase):
  """The script as the build runs it."""

  def setUp(self):
    self.dir = tempfile.TemporaryDirectory()
    self.addCleanup(self.dir.cleanup)

  def path(self, name):
    return os.path.join(self.dir.name, name)

  def run_script(self, *args):
    return subprocess.run([sys.executable, SCRIPT] + list(args),
                          capture_output=True, text=True)

  def test_writes_every_output(self):
    with open(self.path("a.cc"), "w", encoding="utf-8") as f:
      f.write('"ア"\n')
    with open(self.path("b.h"), "w", encoding="utf-8") as f:
      f.write("// b\n")
    result = self.run_script(self.path("a.cc"), self.path("out/a.cc"),
                             self.path("b.h"), self.path("out/sub/b.h"))
    self.assertEqual(0, result.returncode, result.stderr)
    with open(self.path("out/a.cc"), "rb") as f:
      self.assertEqual(('#line 1 "%s"\n"\\203\\101"\n' %
                        self.path("a.cc")).encode(), f.read())
    self.assertTrue(os.path.exists(self.path("out/sub/b.h")))
    self.assertEqual([], [name for name in os.listdir(self.path("out"))
                          if name.endswith(".tmp")])

  def test_failure_names_the_file_and_removes_an_old_copy(self):
    with open(self.path("a.cc"), "w", encoding="utf-8") as f:
      f.write('int x;\nconst char* k = "¥";\n')
    with open(self.path("old.cc"), "w") as f:
      f.write("old copy\n")
    result = self.run_script(self.path("a.cc"), self.path("old.cc"))
    self.assertEqual(1, result.returncode)
    self.assertIn(self.path("a.cc") + ":2:18: error: character U+00A5",
                  result.stderr)
    self.assertIn("must be CP932", result.stderr)
    self.assertFalse(os.path.exists(self.path("old.cc")))

  def test_source_that_is_not_utf8_fails(self):
    with open(self.path("a.cc"), "wb") as f:
      f.write(b'int x;\n"\x83\x41"\n')  # CP932 bytes in a source
    result = self.run_script(self.path("a.cc"), self.path("out.cc"))
    self.assertEqual(1, result.returncode)
    self.assertIn(self.path("a.cc") + ":2:2: error: not UTF-8 (byte 0x83)",
                  result.stderr)

  def test_usage(self):
    self.assertEqual(2, self.run_script(self.path("only-one")).returncode)


if __name__ == "__main__":
  unittest.main()
