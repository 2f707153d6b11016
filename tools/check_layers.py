#!/usr/bin/env python3
"""Checks that every #include of nuruka's own headers points down the layers.

The layers, bottom to top (a folder may use its own layer and those below):

  platform/   the outside world: console, clock, files, the Windows console
  channels/   the output channels and the logs
  rules/      the rules and their data, themselves in layers:
                rules/data/ and the headers in rules/ itself,
                rules/dice/, then rules/rating/, then rules/expression/,
                rules/character/ and rules/background/, then rules/line/
                (which command a line is), then rules/odds/
  engine/     dispatch, macros, replay, the run's state
  front/      the front ends: console, utf8, odds, web; and, in layers of
              their own, front/fair/ (fair dice: seeds, the event chain,
              the server's key, the export), then front/table/ (the room
              server, which uses them), then front/verify/ (the verifier,
              which replays runs as the room server does), then
              front/web/wasm/ (the page's C functions, the verifier's among
              them, which only Emscripten builds)

Test and tool folders (testing/, tests/, fuzz/, bench/) may use anything.
Usage: check_layers.py [ROOT]; exits 1 and names each include that points up.
"""
import os
import re
import sys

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
    ("front/fair/", 9),
    ("front/table/", 10),
    ("front/verify/", 11),
    ("front/web/wasm/", 12),
    ("front/", 9),
]
CHECKED = ("platform/", "channels/", "rules/", "engine/", "front/")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def rank(path):
    for prefix, value in RANKS:
        if path.startswith(prefix):
            return value
    return None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    wrong = []
    for folder in CHECKED:
        for directory, _, names in os.walk(os.path.join(root, folder)):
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
                        used = rank(match.group(1))
                        if used is not None and used > own:
                            wrong.append("%s:%d: includes %s, a layer above"
                                         % (path, number, match.group(1)))
    for line in wrong:
        print(line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
