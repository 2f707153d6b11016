#!/usr/bin/env python3
"""Checks that every #include of nuruka's own headers points down the layers.

The layers, bottom to top (a folder may use its own layer and those below):

  platform/     the outside world: console, clock, files, the Windows console
  channels/     the output channels and the logs
  rules/        the rules and their data, themselves in layers:
                  rules/data/ and the headers in rules/ itself,
                  rules/dice/, then rules/rating/, then rules/expression/,
                  rules/character/ and rules/background/, then rules/line/
                  (which command a line is), then rules/odds/
  engine/       dispatch, macros, replay, the run's state
  text/         CP932 and UTF-8 (depends on nothing of nuruka's)
  reading/      what a line will do, in words
  fair/         seeds, keys, commitments, the chain, the export format
  table/store/  the room server's store
  verify/       the verifier: it replays exports, and trusts nothing of the
                room server's, so it never includes table/ (a rule of its
                own, below: the ranks alone would allow table/store/)
  table/        the room server
  front/        the programs; no library includes from front/, and within
                it front/web/wasm/ (the page's C functions, which only
                Emscripten builds) sits above the rest

Test and tool folders (testing/, tests/, fuzz/, bench/) may use anything,
and so may tests (*_test.cc) beside the code.
Usage: check_layers.py [ROOT]; exits 1 and names each include that points up.
"""
import os
import re
import sys

# The longest prefix that matches names the layer.
RANKS = [
    ("platform/", 0),
    ("channels/", 1),
    ("rules/data/", 2),
    ("rules/dice/", 3),
    ("rules/rating/", 4),
    ("rules/expression/", 5),
    ("rules/character/", 5),
    ("rules/background/", 5),
    ("rules/line/", 6),
    ("rules/odds/", 7),
    ("rules/", 2),  # headers directly in rules/
    ("engine/", 8),
    ("text/", 9),
    ("reading/", 10),
    ("fair/", 11),
    ("table/store/", 12),
    ("verify/", 12),
    ("table/", 13),
    ("front/web/wasm/", 21),
    ("front/", 20),
]
# Folders that must never include another, whatever their ranks.
FORBIDDEN = [
    ("verify/", "table/"),
]
CHECKED = ("platform/", "channels/", "rules/", "engine/", "text/", "reading/",
           "fair/", "table/", "verify/", "front/")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def rank(path):
    for prefix, value in RANKS:
        if path.startswith(prefix):
            return value
    return None


def forbidden(path, used):
    return any(path.startswith(a) and used.startswith(b) for a, b in FORBIDDEN)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    wrong = []
    for folder in CHECKED:
        for directory, dirs, names in os.walk(os.path.join(root, folder)):
            dirs[:] = [d for d in dirs if d != "node_modules"]
            for name in sorted(names):
                if not name.endswith((".h", ".cc")) or name.endswith("_test.cc"):
                    continue
                path = os.path.relpath(os.path.join(directory, name), root)
                own = rank(path)
                with open(os.path.join(root, path), encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        used_path = match.group(1)
                        used = rank(used_path)
                        if used is not None and used > own:
                            wrong.append("%s:%d: includes %s, a layer above"
                                         % (path, number, used_path))
                        elif forbidden(path, used_path):
                            wrong.append("%s:%d: includes %s, which it must "
                                         "never use" % (path, number, used_path))
    for line in wrong:
        print(line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
