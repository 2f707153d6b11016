#!/usr/bin/env python3
"""Checks nuruka-odds's chart against its table.

For several sets of lines, runs the built nuruka-odds twice, once with
--svg FILE and once with --tsv (every chance at full precision), then:
  - parses the chart with a real XML parser (well-formed, an SVG root);
  - checks every bar: the totals it holds, its chance (their chances added
    up from the table), its height and foot on the drawn scale, and that
    no total of a chance above 0 is missing a bar;
  - checks that the totals left out of the chart hold less than the stated
    tail (0.01%) on each side, for every line;
  - checks every point of each line's P(>= total) against the table;
and that bad lines and an unwritable FILE give their exit statuses and
write no chart.

Usage: odds_chart_test.py NURUKA_ODDS.  Prints one line per failure and
"N passed, N failed"; exits 1 on any failure.
"""
import bisect
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
TAIL = 1e-4  # kChartTail in front/odds/chart.h
LINE_SETS = [
    ["2d6"],
    ["r20@10c2+3", "k30@11-2", "3d6+2d6-1d10+4"],
    ["r0", "r20@12c10-5"],
    ["k0@3"],            # a long chain: bars of several totals
    ["1d1000", "20c10+2d6-3"],
    ["2147483645+1d6"],  # totals that wrap past 2^31 - 1
]

failures = []
passed = 0


def check(ok, what):
    global passed
    if ok:
        passed += 1
    else:
        failures.append(what)


def near(a, b, tolerance):
    return abs(a - b) <= tolerance


def run(binary, args):
    return subprocess.run([binary] + args, capture_output=True)


def table(binary, lines):
    """{line number: ([totals], [equal], [at_least])} from --tsv."""
    result = run(binary, ["--tsv", "--"] + lines)
    if result.returncode != 0:
        raise SystemExit("--tsv failed: %r" % result.stderr)
    rows = {}
    text = result.stdout.decode("utf-8").splitlines()
    assert text[0] == "line\ttotal\tequal\tat_least", text[0]
    for row in text[1:]:
        line, total, equal, at_least = row.split("\t")
        totals, equals, at_leasts = rows.setdefault(int(line), ([], [], []))
        totals.append(int(total))
        equals.append(float(equal))
        at_leasts.append(float(at_least))
    return rows


def at_least(rows, total):
    totals, _, at_leasts = rows
    i = bisect.bisect_left(totals, total)
    return at_leasts[i] if i < len(totals) else 0.0


def check_chart(binary, lines, work):
    name = " ".join(lines)
    path = os.path.join(work, "chart.svg")
    result = run(binary, ["--svg", path, "--"] + lines)
    check(result.returncode == 0, "%s: exit status %d" % (name, result.returncode))
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as error:
        check(False, "%s: not well-formed XML: %s" % (name, error))
        return
    check(root.tag == SVG + "svg", "%s: root is %s" % (name, root.tag))
    check(root.get("viewBox", "").startswith("0 0 400 "), name + ": viewBox")
    title = root.find(SVG + "title")
    check(title is not None and title.text == ", ".join(lines), name + ": title")

    rows_of = table(binary, lines)
    lo, hi, bin_width = (int(root.get(a)) for a in ("data-from", "data-to", "data-bin"))
    bins = (hi - lo + bin_width) // bin_width
    groups = {g.get("data-line"): g for g in root.iter(SVG + "g")
              if g.get("class") == "bars"}
    polylines = {p.get("data-line"): p for p in root.iter(SVG + "polyline")
                 if p.get("class") == "at-least"}
    for number in range(1, len(lines) + 1):
        what = "%s: line %d" % (name, number)
        totals, equals, _ = rows = rows_of[number]

        # What the chart leaves out holds less than the tail on each side.
        below = sum(e for t, e in zip(totals, equals) if t < lo)
        above = sum(e for t, e in zip(totals, equals) if t > hi)
        check(below < TAIL and above < TAIL,
              "%s: left out %g below, %g above" % (what, below, above))

        # Every bin's chances, from the table.
        expected = {}
        for t, e in zip(totals, equals):
            if lo <= t <= hi:
                b = (t - lo) // bin_width
                expected[b] = expected.get(b, 0.0) + e
        group = groups.get(str(number))
        check(group is not None, what + ": no bars")
        if group is None:
            continue
        baseline = float(group.get("data-baseline"))
        scale = float(group.get("data-scale"))
        drawn = {}
        for rect in group.iter(SVG + "rect"):
            start, end = int(rect.get("data-from")), int(rect.get("data-to"))
            p = float(rect.get("data-p"))
            y, height = float(rect.get("y")), float(rect.get("height"))
            b = (start - lo) // bin_width
            check((start - lo) % bin_width == 0 and
                  end == min(start + bin_width - 1, hi) and b not in drawn,
                  "%s: bar %d..%d" % (what, start, end))
            drawn[b] = p
            check(near(p, expected.get(b, 0.0), 1e-12 * max(p, 1e-300) + 1e-300),
                  "%s: bar %d..%d has %r, the table %r"
                  % (what, start, end, p, expected.get(b, 0.0)))
            check(near(height, p * scale, 0.001) and
                  near(y + height, baseline, 0.002),
                  "%s: bar %d..%d drawn %g high at %g" % (what, start, end, height, y))
        missing = [b for b, p in expected.items() if p > 0 and b not in drawn]
        check(not missing, "%s: no bar for bins %s" % (what, missing[:5]))

        # P(>= total) at the first total of every bin.
        line = polylines.get(str(number))
        check(line is not None, what + ": no line")
        if line is None:
            continue
        points = [tuple(map(float, p.split(","))) for p in line.get("points").split()]
        check(len(points) == bins, "%s: %d points for %d bins" % (what, len(points), bins))
        line_base = float(line.get("data-baseline"))
        line_height = float(line.get("data-height"))
        for b, (_, y) in enumerate(points):
            p = at_least(rows, lo + b * bin_width)
            check(near(y, line_base - p * line_height, 0.002),
                  "%s: point %d at %g, P(>=) %g" % (what, b, y, p))


def check_failures(binary, work):
    path = os.path.join(work, "bad.svg")
    result = run(binary, ["--svg", path, "2d6", "c20d7"])
    check(result.returncode == 2, "bad line: exit status %d" % result.returncode)
    check("「c20d7」" in result.stderr.decode("utf-8"), "bad line: message")
    check(result.stdout == b"" and not os.path.exists(path),
          "bad line: something was printed or written")
    result = run(binary, ["--svg", os.path.join(work, "no", "such.svg"), "2d6"])
    check(result.returncode == 1, "unwritable FILE: exit status %d" % result.returncode)


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: odds_chart_test.py NURUKA_ODDS")
    binary = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        for lines in LINE_SETS:
            check_chart(binary, lines, work)
        check_failures(binary, work)
    for failure in failures[:50]:
        print("FAILED:", failure)
    print("%d passed, %d failed" % (passed, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
