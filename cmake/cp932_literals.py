#!/usr/bin/env python3
"""Copies a C++ source with its texts written as CP932 bytes.

nuruka's texts are code page 932 (Shift-JIS) bytes in the binary, while its
sources are UTF-8 and keep their texts readable.  This is the build step in
between (cmake/cp932_texts.cmake runs it on every source and header of a
target): it copies a file and writes every non-ASCII character of an
ordinary string or character literal as the octal escapes of its CP932
bytes, so "人間Ⅰ" becomes "\\220\\154\\212\\324\\207\\124".  The compiler then
sees only ASCII in those literals and stores exactly these bytes, whatever
its own execution character set: GCC, clang, mingw-w64 and Emscripten give
the same texts.  Raw CP932 never goes into a file: its trail bytes include
0x5C, the backslash.

What changes and what does not:
  - Octal escapes always have three digits, so a digit that follows one in
    the text can never become part of it.
  - Universal character names (\\u30A2) in ordinary literals are converted
    too, as the compiler would for its execution character set.
  - Ordinary raw strings holding non-ASCII become ordinary literals, one per
    source line, joined by line splices so that the line count stays.
  - Literals with an encoding prefix (u8, u, U, L) keep their own encodings
    and are copied as they are, as are comments, #include and #error lines.
  - The copy starts with a #line directive naming the source, so that
    diagnostics, __FILE__ and assert messages point at the real file; every
    other line keeps its number.

A character without a CP932 form (or a file that is not UTF-8) fails the
step with one "FILE:LINE:COLUMN: error:" line per character, in the form
compilers use, so editors jump to it.

Usage: cp932_literals.py SOURCE OUTPUT [SOURCE OUTPUT ...]

Tested by cp932_literals_test.py.
"""

import os
import sys

ENCODING_PREFIXES = ("u8", "u", "U", "L")
IDENTIFIER_START = frozenset(
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_")
IDENTIFIER_CHARS = IDENTIFIER_START | frozenset("0123456789")
HEX_DIGITS = frozenset("0123456789abcdefABCDEF")
# Preprocessing directives whose rest of line holds no literals to convert.
VERBATIM_DIRECTIVES = ("include", "include_next", "import", "error",
                       "warning")
# Control characters of a raw string, written as escapes in an ordinary one.
SIMPLE_ESCAPES = {"\t": "\\t", "\r": "\\r", "\v": "\\v", "\f": "\\f",
                  "\a": "\\a", "\b": "\\b"}


class ConversionError(Exception):
  """One character or escape that cannot be written as CP932 bytes."""

  def __init__(self, offset, message):
    super().__init__(message)
    self.offset = offset
    self.message = message


def cp932_escapes(char, offset):
  """The octal escapes of one character's CP932 bytes."""
  try:
    data = char.encode("cp932")
  except UnicodeEncodeError:
    raise ConversionError(
        offset, "character U+%04X '%s' has no CP932 (Shift-JIS) form"
        % (ord(char), char)) from None
  return "".join("\\%03o" % byte for byte in data)


class Converter:
  """Converts one file's text; errors are collected, not raised."""

  def __init__(self, text):
    self.text = text
    self.out = []
    self.errors = []  # ConversionError
    self.pos = 0

  def run(self):
    text = self.text
    n = len(text)
    at_line_start = True  # only blanks since the last newline
    while self.pos < n:
      c = text[self.pos]
      if c == "\n":
        self.emit_to(self.pos + 1)
        at_line_start = True
        continue
      if c in " \t\r\f\v":
        self.emit_to(self.pos + 1)
        continue
      if c == "\\" and text.startswith("\n", self.pos + 1):
        self.emit_to(self.pos + 2)  # a line splice keeps the line going
        continue
      if c == "#" and at_line_start:
        at_line_start = False
        self.directive()
        continue
      at_line_start = False
      if text.startswith("//", self.pos):
        self.line_comment()
      elif text.startswith("/*", self.pos):
        end = text.find("*/", self.pos + 2)
        self.emit_to(n if end < 0 else end + 2)
      elif c in IDENTIFIER_START or ord(c) > 0x7F:
        self.identifier_or_prefixed_literal()
      elif c.isdigit() or (c == "." and self.pos + 1 < n and
                           text[self.pos + 1].isdigit()):
        self.pp_number()
      elif c == '"' or c == "'":
        self.literal(self.pos, self.pos, "")
      else:
        self.emit_to(self.pos + 1)
    return "".join(self.out)

  def emit_to(self, end):
    self.out.append(self.text[self.pos:end])
    self.pos = end

  def line_end(self, start):
    """End of the logical line from start, line splices followed."""
    text = self.text
    pos = start
    while True:
      newline = text.find("\n", pos)
      if newline < 0:
        return len(text)
      before = newline - 1
      if before >= 0 and text[before] == "\r":
        before -= 1
      if before >= start and text[before] == "\\":
        pos = newline + 1
        continue
      return newline

  def line_comment(self):
    self.emit_to(self.line_end(self.pos))

  def directive(self):
    text = self.text
    pos = self.pos + 1
    while pos < len(text) and text[pos] in " \t":
      pos += 1
    end = pos
    while end < len(text) and text[end] in IDENTIFIER_CHARS:
      end += 1
    if text[pos:end] in VERBATIM_DIRECTIVES:
      # A header name is no literal, and #error text may hold a lone quote.
      self.emit_to(self.line_end(self.pos))
    else:
      self.emit_to(end)

  def identifier_or_prefixed_literal(self):
    text = self.text
    start = self.pos
    end = start
    while end < len(text) and (text[end] in IDENTIFIER_CHARS or
                               ord(text[end]) > 0x7F):
      end += 1
    word = text[start:end]
    if end < len(text) and text[end] in "\"'":
      if word in ENCODING_PREFIXES:
        self.literal(start, end, word)
        return
      if (text[end] == '"' and word.endswith("R") and
          word[:-1] in ENCODING_PREFIXES + ("",)):
        self.raw_string(start, end, word[:-1])
        return
    self.emit_to(end)

  def pp_number(self):
    # Digits, letters, dots, exponent signs and digit separators (1'000):
    # a quote inside a number starts no character literal.
    text = self.text
    end = self.pos + 1
    while end < len(text):
      c = text[end]
      if c in IDENTIFIER_CHARS or c == ".":
        end += 1
      elif c in "+-" and text[end - 1] in "eEpP":
        end += 1
      elif (c == "'" and end + 1 < len(text) and
            text[end + 1] in IDENTIFIER_CHARS):
        end += 2
      else:
        break
    self.emit_to(end)

  def literal(self, start, quote_pos, prefix):
    """A string or character literal whose opening quote is at quote_pos."""
    text = self.text
    quote = text[quote_pos]
    converted = [text[start:quote_pos + 1]]
    errors = []
    pos = quote_pos + 1
    while True:
      if pos >= len(text) or text[pos] == "\n":
        # No closing quote on the line: the compiler reports it (or it sits
        # in a skipped #if block); copy it as it is.
        self.emit_to(pos)
        return
      c = text[pos]
      if c == quote:
        converted.append(c)
        pos += 1
        break
      if c == "\\":
        next_char = text[pos + 1] if pos + 1 < len(text) else ""
        if prefix == "" and next_char in ("u", "U"):
          digits = 4 if next_char == "u" else 8
          hex_text = text[pos + 2:pos + 2 + digits]
          if len(hex_text) == digits and all(h in HEX_DIGITS for h in hex_text):
            try:
              char = chr(int(hex_text, 16))
              # One naming an ASCII character stays for the compiler to
              # judge: written out, \u0022 would end the literal.
              converted.append(text[pos:pos + 2 + digits] if ord(char) < 0x80
                               else cp932_escapes(char, pos))
            except (ValueError, ConversionError) as error:
              errors.append(error if isinstance(error, ConversionError) else
                            ConversionError(pos, "invalid universal character "
                                            "name \\%s%s" % (next_char,
                                                             hex_text)))
            pos += 2 + digits
            continue
        if next_char == "\r" and text.startswith("\n", pos + 2):
          converted.append(text[pos:pos + 3])
          pos += 3
          continue
        if prefix == "" and next_char and ord(next_char) > 0x7F:
          errors.append(ConversionError(
              pos, "unknown escape sequence '\\%s'" % next_char))
        converted.append(text[pos:pos + 2])
        pos += 2
        continue
      if prefix == "" and ord(c) > 0x7F:
        try:
          converted.append(cp932_escapes(c, pos))
        except ConversionError as error:
          errors.append(error)
      else:
        converted.append(c)
      pos += 1
    self.errors.extend(errors)
    self.out.append("".join(converted))
    self.pos = pos

  def raw_string(self, start, quote_pos, prefix):
    """A raw string R"delimiter(...)delimiter" whose quote is at quote_pos."""
    text = self.text
    paren = text.find("(", quote_pos)
    delimiter = text[quote_pos + 1:paren] if paren >= 0 else None
    if (delimiter is None or len(delimiter) > 16 or
        any(c in delimiter for c in " ()\\\t\v\f\n")):
      self.emit_to(quote_pos + 1)  # not a raw string: the compiler says so
      return
    closing = ")" + delimiter + '"'
    end = text.find(closing, paren + 1)
    if end < 0:
      self.emit_to(len(text))
      return
    body = text[paren + 1:end]
    after = end + len(closing)
    if prefix != "" or all(ord(c) < 0x80 for c in body):
      self.emit_to(after)
      return
    # An ordinary literal per source line, the lines joined by splices.
    pieces = []
    piece = ['"']
    for index, c in enumerate(body):
      if c == "\r" and body.startswith("\n", index + 1):
        continue  # a CR LF line end is a newline, as the compiler reads it
      if c == "\n":
        piece.append('\\n" \\\n')
        pieces.append("".join(piece))
        piece = ['"']
      elif c in '\\"?':
        piece.append("\\" + c)
      elif c in SIMPLE_ESCAPES:
        piece.append(SIMPLE_ESCAPES[c])
      elif ord(c) > 0x7F:
        try:
          piece.append(cp932_escapes(c, paren + 1 + index))
        except ConversionError as error:
          self.errors.append(error)
      else:
        piece.append(c)
    piece.append('"')
    pieces.append("".join(piece))
    self.out.append("".join(pieces))
    self.pos = after


def line_and_column(text, offset):
  line = text.count("\n", 0, offset) + 1
  column = offset - (text.rfind("\n", 0, offset) + 1) + 1
  return line, column


def line_directive(path):
  quoted = path.replace("\\", "\\\\").replace('"', '\\"')
  return '#line 1 "%s"\n' % quoted


def convert_text(text, path):
  """Returns (converted text, ["FILE:LINE:COLUMN: error: ..." lines])."""
  if text.startswith("\ufeff"):
    text = text[1:]  # a byte order mark is no part of the first line
  converter = Converter(text)
  body = converter.run()
  messages = []
  for error in converter.errors:
    line, column = line_and_column(text, error.offset)
    messages.append("%s:%d:%d: error: %s" % (path, line, column,
                                             error.message))
  return line_directive(path) + body, messages


def convert_file(source, output):
  """Writes output from source; returns the error lines."""
  with open(source, "rb") as f:
    data = f.read()
  try:
    text = data.decode("utf-8")
  except UnicodeDecodeError as error:
    line, column = line_and_column(
        data.decode("utf-8", "replace"),
        len(data[:error.start].decode("utf-8", "replace")))
    return ["%s:%d:%d: error: not UTF-8 (byte 0x%02X); sources must be UTF-8"
            % (source, line, column, data[error.start])]
  converted, messages = convert_text(text, source)
  if messages:
    # No copy of an earlier version may be compiled in its place.
    if os.path.exists(output):
      os.remove(output)
    return messages
  os.makedirs(os.path.dirname(output) or ".", exist_ok=True)
  # Written beside the output and renamed, so that an interrupted or
  # concurrent build never compiles half a file.
  temporary = "%s.%d.tmp" % (output, os.getpid())
  with open(temporary, "wb") as f:
    f.write(converted.encode("utf-8"))
  os.replace(temporary, output)
  return []


def main(argv):
  if len(argv) < 3 or len(argv) % 2 == 0:
    sys.stderr.write("usage: %s SOURCE OUTPUT [SOURCE OUTPUT ...]\n" % argv[0])
    return 2
  failed = False
  for source, output in zip(argv[1::2], argv[2::2]):
    messages = convert_file(source, output)
    for message in messages:
      sys.stderr.write(message + "\n")
    if messages:
      failed = True
      sys.stderr.write("%s: its texts cannot be written as CP932; "
                       "nuruka's texts must be CP932 (Shift-JIS)\n" % source)
  return 1 if failed else 0


if __name__ == "__main__":
  sys.exit(main(sys.argv))
