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
  - checks the two axes: each panel its own, titled, not overlapping the
    other, every grid line where its value says on its own scale, every
    bar within the bars' axis and every point within the line's;
  - checks that no text is smaller than 13 units, which the page's panel
    shows at 11 pixels or more on a phone (front/web/page/style.css);
  - with --at N, checks the target's mark and its chances against the
    table;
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
# The smallest text: the page shows the 400 units about 351 pixels wide on
# a phone 390 pixels wide, so 13 units are 11.4 pixels.
SMALLEST_TEXT = 13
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


TARGETS = [(["2d6"], 7), (["r20@10c2+3", "k30@11-2"], 15), (["k0@3"], 1000),
           (["2d6"], 40)]  # the last one outside the totals drawn


def check_axes(root, name, groups, polylines):
    axes = {g.get("data-for"): g for g in root.iter(SVG + "g")
            if g.get("class") == "axis"}
    check(set(axes) == {"at-least", "bars"}, "%s: axes %s" % (name, sorted(axes)))
    if set(axes) != {"at-least", "bars"}:
        return
    spans = {}
    for key, axis in axes.items():
        what = "%s: %s axis" % (name, key)
        base, top = float(axis.get("data-baseline")), float(axis.get("data-top"))
        most = float(axis.get("data-max"))
        spans[key] = (top, base)
        titles = [t for t in axis.iter(SVG + "text") if t.get("class") == "axis-title"]
        check(len(titles) == 1 and titles[0].text, what + ": no title")
        grid = [(float(l.get("data-value")), float(l.get("y1")))
                for l in axis.iter(SVG + "line")]
        labels = [(float(t.get("data-value")), t.text) for t in axis.iter(SVG + "text")
                  if t.get("data-value") is not None]
        check(len(grid) >= 3 and max(v for v, _ in grid) == most,
              "%s: grid %s" % (what, grid))
        for value, y in grid:
            check(near(y, base - value / most * (base - top), 0.002),
                  "%s: grid line %g at %g" % (what, value, y))
        check([v for v, _ in labels] == [v for v, _ in grid] and
              all(text == "%g%%" % (v * 100) for v, text in labels),
              "%s: labels %s" % (what, labels))
        if key == "at-least":
            check(most == 1, what + ": not 0 to 100%")
            for line in polylines.values():
                check(near(float(line.get("data-baseline")), base, 0.002) and
                      near(float(line.get("data-height")), base - top, 0.002),
                      what + ": a line on another scale")
        else:
            tallest = 0.0
            for group in groups.values():
                check(near(float(group.get("data-baseline")), base, 0.002) and
                      near(float(group.get("data-scale")) * most, base - top, 0.002),
                      what + ": bars on another scale")
                for rect in group.iter(SVG + "rect"):
                    tallest = max(tallest, float(rect.get("data-p")))
                    check(float(rect.get("y")) >= top - 0.002,
                          what + ": a bar above its axis")
            # A round number above the tallest bar, not far above it.
            check(tallest <= most <= 2.5 * tallest,
                  "%s: axis to %g for bars to %g" % (what, most, tallest))
    (top1, base1), (top2, base2) = spans["at-least"], spans["bars"]
    check(base1 < top2 or base2 < top1, name + ": the panels overlap")


def check_text_sizes(root, name):
    sizes = [float(e.get("font-size")) for e in root.iter()
             if e.get("font-size") is not None]
    check(sizes and float(root.get("font-size")) >= SMALLEST_TEXT and
          min(sizes) >= SMALLEST_TEXT, "%s: text as small as %s" % (name, min(sizes)))


def check_target(binary, lines, target, work):
    name = "--at %d %s" % (target, " ".join(lines))
    path = os.path.join(work, "target.svg")
    result = run(binary, ["--at", str(target), "--svg", path, "--"] + lines)
    check(result.returncode == 0, "%s: exit status %d" % (name, result.returncode))
    root = ET.parse(path).getroot()
    lo, hi = int(root.get("data-from")), int(root.get("data-to"))
    marks = [g for g in root.iter(SVG + "g") if g.get("class") == "target"]
    if not lo <= target <= hi:
        check(not marks, name + ": marked outside the totals drawn")
        return
    check(len(marks) == 1 and marks[0].get("data-total") == str(target),
          name + ": no mark")
    if len(marks) != 1:
        return
    axis = [g for g in root.iter(SVG + "g") if g.get("data-for") == "at-least"][0]
    base, top = float(axis.get("data-baseline")), float(axis.get("data-top"))
    rows_of = table(binary, lines)
    dots = {c.get("data-line"): c for c in marks[0].iter(SVG + "circle")}
    check(len(dots) == len(lines), name + ": %d dots" % len(dots))
    for number in range(1, len(lines) + 1):
        dot = dots.get(str(number))
        if dot is None:
            continue
        totals, equals, _ = rows = rows_of[number]
        equal = dict(zip(totals, equals)).get(target, 0.0)
        p = float(dot.get("data-at-least"))
        check(near(p, at_least(rows, target), 1e-15) and
              near(float(dot.get("data-equal")), equal, 1e-15),
              "%s: line %d chances" % (name, number))
        check(near(float(dot.get("cy")), base - p * (base - top), 0.002),
              "%s: line %d dot" % (name, number))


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

    check_text_sizes(root, name)
    rows_of = table(binary, lines)
    lo, hi, bin_width = (int(root.get(a)) for a in ("data-from", "data-to", "data-bin"))
    bins = (hi - lo + bin_width) // bin_width
    groups = {g.get("data-line"): g for g in root.iter(SVG + "g")
              if g.get("class") == "bars"}
    polylines = {p.get("data-line"): p for p in root.iter(SVG + "polyline")
                 if p.get("class") == "at-least"}
    check_axes(root, name, groups, polylines)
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
        for lines, target in TARGETS:
            check_target(binary, lines, target, work)
        check_failures(binary, work)
    for failure in failures[:50]:
        print("FAILED:", failure)
    print("%d passed, %d failed" % (passed, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
