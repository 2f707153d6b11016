#!/usr/bin/env python3
"""Checks that every "Tested by ..." comment names files that exist.

A comment that says where a unit is tested is only worth reading while it
is true: a test renamed or moved leaves it pointing nowhere.  This finds
each such comment in the sources (C++, JavaScript, Python, shell and CMake),
takes the sentence it begins, across the comment's following lines, and
looks up every file or folder the sentence names: a name with an extension
(verify_test.cc, room.test.mjs) or with a slash (tests/, front/web/test/).
A name is found beside the commenting file or from the root of the
repository; so a file in another folder is spelt from the root.

Usage: check_tested_by.py [ROOT]; exits 1 and names each missing file, with
the comment that names it.
"""
import os
import re
import sys

SOURCES = (".cc", ".h", ".js", ".mjs", ".py", ".sh", ".cmake")
SKIPPED = {".git", "node_modules"}
# What may open a comment line, longest first.
MARKERS = ("///", "//", "/*", "#", "*")
NAME = re.compile(r"[A-Za-z0-9_./-]+")
EXTENSION = re.compile(r"\.(cc|h|js|mjs|py|sh|cmake|json|txt|md)$")
# A sentence ends at a full stop followed by a blank or the line's end (the
# dots inside names are followed by letters).
SENTENCE_END = re.compile(r"\.(\s|$)")


def skipped(directory):
    name = os.path.basename(directory)
    return name in SKIPPED or name.startswith("build")


def comment_text(line):
    """The text of a comment line without its marker, or None for code."""
    stripped = line.strip()
    for marker in MARKERS:
        if stripped.startswith(marker):
            return marker, stripped[len(marker):].strip()
    return None


def sentences(lines):
    """Yields (line number, sentence) for each "Tested by" sentence."""
    in_docstring = False
    for index, line in enumerate(lines):
        if line.count('"""') % 2 == 1:
            in_docstring = not in_docstring
        start = line.find("Tested by")
        if start < 0:
            continue
        comment = comment_text(line)
        if comment is None and not (in_docstring or line.lstrip().startswith(
                "Tested by")):
            continue  # in code, as a string that a generator writes
        marker = comment[0] if comment else None
        text = line[start:].strip()
        for following in lines[index + 1:index + 6]:
            if SENTENCE_END.search(text):
                break
            more = comment_text(following)
            if marker is not None:
                if more is None or more[0] != marker:
                    break
                text += " " + more[1]
            else:
                text += " " + following.strip()
        end = SENTENCE_END.search(text)
        yield index + 1, text[:end.start() + 1] if end else text


def named_files(sentence):
    for match in NAME.finditer(sentence):
        name = match.group(0).rstrip(".")
        if EXTENSION.search(name) or "/" in name:
            yield name


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    wrong = []
    for directory, dirs, names in os.walk(root):
        dirs[:] = sorted(d for d in dirs
                         if not skipped(os.path.join(directory, d)))
        for name in sorted(names):
            if not (name.endswith(SOURCES) or name == "CMakeLists.txt"):
                continue
            path = os.path.join(directory, name)
            try:
                with open(path, encoding="utf-8") as f:
                    lines = f.read().splitlines()
            except UnicodeDecodeError:
                continue
            relative = os.path.relpath(path, root)
            for number, sentence in sentences(lines):
                for used in named_files(sentence):
                    if not any(os.path.exists(os.path.join(base, used))
                               for base in (directory, root)):
                        wrong.append("%s:%d: names %s, which does not exist "
                                     "(%s)" % (relative, number, used, sentence))
    for line in wrong:
        print(line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
