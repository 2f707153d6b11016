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
write no chart.  Then what --svg FILE does with what it finds at FILE: a
device (a node made here), a FIFO, a link, "-" and standard output itself;
that a file size limit, a closed pipe or a full device is a reported error
with exit status 1, never a signal, and leaves no temporary file; and that
more lines than fit side by side are refused at once.  Every run has a
time-out.

Usage: odds_chart_test.py NURUKA_ODDS.  Prints one line per failure and
"N passed, N failed"; exits 1 on any failure.
"""
import bisect
import os
import resource
import select
import stat
import subprocess
import sys
import tempfile
import time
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


TIMEOUT = 60  # seconds for one run; each takes well under one
TIMED_OUT = -1000  # the exit status given to a run that was stopped


def run(binary, args, stdout=subprocess.PIPE, **options):
    # subprocess gives the program the default actions of SIGPIPE and
    # SIGXFSZ back, as a shell would.
    try:
        return subprocess.run([binary] + args, stdout=stdout,
                              stderr=subprocess.PIPE, timeout=TIMEOUT,
                              **options)
    except subprocess.TimeoutExpired:
        shown = " ".join(args)
        check(False, "nuruka-odds %s: still running after %d s"
              % (shown if len(shown) < 60 else shown[:56] + " ...", TIMEOUT))
        return subprocess.CompletedProcess(args, TIMED_OUT, b"", b"")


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


def one_error_line(result, what):
    lines = result.stderr.decode("utf-8", "replace").splitlines()
    check(result.returncode == 1 and len(lines) == 1
          and lines[0].startswith("nuruka-odds: cannot write"),
          "%s: exit status %d, errors %r" % (what, result.returncode, lines))


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def make_node(path, minor):
    """A character device node of the memory driver (3 null, 7 full), here
    in the test's own directory; False where this user may not make one."""
    try:
        os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, minor))
        return True
    except OSError as e:
        print("skipped: no device node %s (%s)" % (path, e.strerror))
        return False


def is_device(path):
    return stat.S_ISCHR(os.lstat(path).st_mode)


def read_fifo_while(binary, fifo, args):
    """Runs nuruka-odds with a reader on `fifo` that was there first;
    (its exit status, what the reader got)."""
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    process = subprocess.Popen([binary] + args, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    got = b""
    deadline = time.monotonic() + TIMEOUT
    try:
        while time.monotonic() < deadline:
            if select.select([reader], [], [], 0.1)[0]:
                piece = os.read(reader, 1 << 16)
                if not piece:
                    break
                got += piece
            elif process.poll() is not None:
                break
        status = process.wait(timeout=max(deadline - time.monotonic(), 1))
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        status = TIMED_OUT
    finally:
        os.close(reader)
    return status, got


def check_destinations(binary, work):
    """--svg FILE by what is at FILE.  Only a regular file or a new name is
    replaced (by renaming a new file over it); a link stays a link, and
    devices and FIFOs stay what they are and are written as they are."""
    here = tempfile.mkdtemp(dir=work)
    result = run(binary, ["--svg", "-", "2d6"], cwd=here)
    chart = result.stdout
    check(result.returncode == 0 and chart.startswith(b"<?xml")
          and chart.endswith(b"</svg>\n"),
          "--svg -: exit status %d, %r" % (result.returncode, chart[:40]))
    check(os.listdir(here) == [], "--svg -: wrote %r" % os.listdir(here))
    # Standard output itself, through a link: the chart alone, the link kept.
    if os.path.exists("/proc/self/fd/1"):
        os.symlink("/proc/self/fd/1", os.path.join(here, "out"))
        result = run(binary, ["--svg", "out", "2d6"], cwd=here)
        check(result.returncode == 0 and result.stdout == chart,
              "--svg link to standard output: exit status %d, %r"
              % (result.returncode, result.stdout[:40]))
        check(os.path.islink(os.path.join(here, "out")),
              "--svg link to standard output: the link was replaced")

    # Links to a file and to a name not made yet: the file they lead to gets
    # the chart.
    with open(os.path.join(here, "old.svg"), "w") as f:
        f.write("old")
    for link, target in (("to_old.svg", "old.svg"), ("to_new.svg", "new.svg")):
        os.symlink(target, os.path.join(here, link))
        result = run(binary, ["--svg", link, "2d6"], cwd=here)
        check(result.returncode == 0, "--svg %s: exit status %d"
              % (link, result.returncode))
        where = os.path.join(here, link)
        check(os.path.islink(where) and os.readlink(where) == target,
              "--svg %s: the link was replaced" % link)
        check(read_bytes(os.path.join(here, target)) == chart,
              "--svg %s: %s is not the chart" % (link, target))

    # Devices: the null device takes the chart, the full one refuses it;
    # both stay devices.
    null, full = os.path.join(here, "null"), os.path.join(here, "full")
    if make_node(null, 3) and make_node(full, 7):
        result = run(binary, ["--svg", null, "2d6"])
        check(result.returncode == 0 and is_device(null),
              "--svg null device: exit status %d, still a device: %s"
              % (result.returncode, is_device(null)))
        result = run(binary, ["--svg", full, "2d6"])
        one_error_line(result, "--svg full device")
        check(is_device(full), "--svg full device: replaced by a file")

    # A FIFO: its reader gets the chart; with no reader, exit status 1 at
    # once, not a wait.  It stays a FIFO.
    fifo = os.path.join(here, "fifo")
    os.mkfifo(fifo)
    status, got = read_fifo_while(binary, fifo, ["--svg", fifo, "2d6"])
    check(status == 0 and got == chart,
          "--svg FIFO: exit status %d, the reader got %r" % (status, got[:40]))
    result = run(binary, ["--svg", fifo, "2d6"])
    check(result.returncode == 1, "--svg FIFO without a reader: exit status %d"
          % result.returncode)
    check(stat.S_ISFIFO(os.lstat(fifo).st_mode),
          "--svg FIFO: replaced by a file")


def check_write_errors(binary, work):
    """A write that fails ends nuruka-odds with a message and exit status 1,
    never by a signal, and leaves FILE as it was and no temporary file."""
    here = tempfile.mkdtemp(dir=work)
    path = os.path.join(here, "limited.svg")
    with open(path, "w") as f:
        f.write("old")
    # ulimit -f 2: the chart (some kB) is past the limit.
    limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (2048, 2048))
    result = run(binary, ["--svg", path, "k0@3"], preexec_fn=limit)
    one_error_line(result, "--svg past the file size limit")
    check(sorted(os.listdir(here)) == ["limited.svg"],
          "--svg past the file size limit left %r" % os.listdir(here))
    check(read_bytes(path) == b"old",
          "--svg past the file size limit: FILE changed")

    # Standard output: a pipe no one reads any more, and a full device.
    read_end, write_end = os.pipe()
    os.close(read_end)
    result = run(binary, ["2d6"], stdout=write_end)
    os.close(write_end)
    one_error_line(result, "report into a closed pipe")
    full = os.path.join(here, "full")
    if make_node(full, 7):
        with open(full, "wb") as out:
            result = run(binary, ["k0@3"], stdout=out)
        one_error_line(result, "report into a full device")


def check_line_limit(binary):
    """Ten lines side by side, no more; the eleventh is refused before any
    line is computed (400 long chains once took 1.4 GB and half a
    minute)."""
    result = run(binary, ["2d6"] * 10)
    check(result.returncode == 0, "10 lines: exit status %d" % result.returncode)
    for lines in (["2d6"] * 11, ["k0@3"] * 400):
        result = run(binary, ["--tsv"] + lines)
        check(result.returncode == 2 and result.stdout == b"" and
              ("%d LINEs, but at most 10" % len(lines)).encode()
              in result.stderr,
              "%d lines: exit status %d, %r" % (len(lines), result.returncode,
                                                result.stderr[:80]))


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: odds_chart_test.py NURUKA_ODDS")
    binary = os.path.abspath(sys.argv[1])  # some runs are in another directory
    with tempfile.TemporaryDirectory() as work:
        for lines in LINE_SETS:
            check_chart(binary, lines, work)
        for lines, target in TARGETS:
            check_target(binary, lines, target, work)
        check_failures(binary, work)
        check_destinations(binary, work)
        check_write_errors(binary, work)
        check_line_limit(binary)
    for failure in failures[:50]:
        print("FAILED:", failure)
    print("%d passed, %d failed" % (passed, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
