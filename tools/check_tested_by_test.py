#!/usr/bin/env python3
"""Tests of check_tested_by.py on a small tree of its own.

Run: python3 tools/check_tested_by_test.py (ctest runs it as
TestedByCheck).
"""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                      "check_tested_by.py")

# Each file of the tree: its path and text.  The comments name files that
# exist (beside them, from the root, folders) and files that do not.
TREE = {
    "lib/a.cc": "// Tested by a_test.cc and tests/end_test.cc.\n",
    "lib/a_test.cc": "",
    "tests/end_test.cc": "",
    # Over three lines, ending at the full stop; the name after it is
    # another sentence's.
    "lib/b.h": ("// What b is for.  Tested by b_test.cc and, end to end,\n"
                "// by tests/gone_test.cc (which runs it), and in\n"
                "// tests/.  Not by other_test.cc.\n"
                "#include <x>\n"),
    # A name beside the file, not from the root, is read beside it only.
    "lib/c.js": "// Tested by front/test/c.test.mjs and c.test.mjs.\n",
    "front/test/c.test.mjs": "",
    "tools/d.py": ('"""What d does.\n\nTested by d_test.py.\n"""\n'
                   '# Tested by\n#   tools/e_test.py.\n'
                   # A generator's text for another folder: no comment.
                   'f.write("// Tested by made_test.cc.\\n")\n'),
    "tools/d_test.py": "",
    # Build trees are not read.
    "build-x/e.cc": "// Tested by nothing_test.cc.\n",
}


class CheckTestedByTest(unittest.TestCase):

  def test_names_each_missing_file_once(self):
    with tempfile.TemporaryDirectory() as root:
      for path, text in TREE.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as f:
          f.write(text)
      run = subprocess.run([sys.executable, SCRIPT, root],
                           capture_output=True, text=True, check=False)
      self.assertEqual(1, run.returncode, run.stdout + run.stderr)
      missing = sorted(line.split(" (")[0] for line in run.stdout.splitlines())
      self.assertEqual([
          "lib/b.h:1: names b_test.cc, which does not exist",
          "lib/b.h:1: names tests/gone_test.cc, which does not exist",
          "lib/c.js:1: names c.test.mjs, which does not exist",
          "tools/d.py:5: names tools/e_test.py, which does not exist",
      ], missing)

      # Once they exist, it passes.
      for path in ("lib/b_test.cc", "tests/gone_test.cc", "lib/c.test.mjs",
                   "tools/e_test.py"):
        open(os.path.join(root, path), "w").close()
      run = subprocess.run([sys.executable, SCRIPT, root],
                           capture_output=True, text=True, check=False)
      self.assertEqual((0, ""), (run.returncode, run.stdout))


if __name__ == "__main__":
  unittest.main()
