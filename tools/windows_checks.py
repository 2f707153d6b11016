#!/usr/bin/env python3
"""End-to-end checks of nuruka.exe, the Windows build, run under Wine.

tools/windows_test.sh builds nuruka.exe, makes a Wine prefix and calls this
with the environment set (NURUKA_WINE, NURUKA_EXE, WINEPREFIX, WINEDEBUG).
Each check gets a fresh working directory; every run, a script on standard
input.

On Windows the console, the play log and the memory files are text streams,
so each "\\n" nuruka writes is the two bytes CR LF there, while Locked.dat is
binary and holds exactly the scrambled bytes.  Everything that does not hang
on the clock's seed is compared byte for byte; the dice are compared between
console and play log and checked for faces in range.

    python3 tools/windows_checks.py            # under Wine (the default)
    python3 tools/windows_checks.py --native build/nuruka
                                               # the same checks on a native
                                               # build, with LF line ends
"""

import os
import pathlib
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import tty

# --- nuruka's own texts (UTF-8 here, CP932 bytes on the wire) --------------


def cp932(text):
    return text.encode("cp932")


BANNER = cp932("ヌルカver3.00CG\n式を入力してください\n")
PROMPT = cp932("\n次の式を入力してください　終了(E)\n")
FILE_ERROR = b"file open error!!\n"
ERROR = cp932("[エラー]")
LDC111 = cp932("大恋愛したことがある")
LDC466 = cp932("蛮族の将来を悲観している")
CO_MESSAGE = cp932("暗号化ログ出力モード\n")
DEFAULT_KEY = 75
GROWTH_NAMES = ["器用", "敏捷", "筋力", "生命", "知力", "精神"]

LOG_NAME = re.compile(r"^(\d{14})(?:-(\d+))?\.txt$")

# --- how nuruka is run ----------------------------------------------------


class Target:
    """The binary under test and the line end of its text streams."""

    def __init__(self, command, eol, windows):
        self.command = command  # argv prefix that starts nuruka
        self.eol = eol          # what one "\n" written in text mode becomes
        self.windows = windows

    def text(self, lf_bytes):
        """Bytes as a text stream of this platform holds them."""
        return lf_bytes.replace(b"\n", self.eol)

    def run(self, workdir, typed, key=None):
        env = os.environ.copy()
        env.pop("NURUKA_SCRAMBLE_KEY", None)
        if key is not None:
            env["NURUKA_SCRAMBLE_KEY"] = str(key)
        done = subprocess.run(self.command, input=typed, cwd=workdir, env=env,
                              stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=120)
        return done.returncode, done.stdout


# --- reporting ------------------------------------------------------------


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def true(self, name, ok, detail=""):
        if ok:
            self.passed += 1
            print(f"ok    {name}")
        else:
            self.failed += 1
            print(f"FAIL  {name}")
            if detail:
                print("      " + detail.replace("\n", "\n      "))

    def equal(self, name, got, want):
        self.true(name, got == want, describe_difference(got, want))


def describe_difference(got, want):
    if got == want:
        return ""
    if not isinstance(got, bytes) or not isinstance(want, bytes):
        return f"got {got!r}\nwant {want!r}"
    at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b),
              min(len(got), len(want)))
    lo = max(0, at - 24)
    return (f"{len(got)} bytes, want {len(want)}; first difference at byte "
            f"{at}\ngot  ...{got[lo:at + 24]!r}\nwant ...{want[lo:at + 24]!r}")


# --- helpers --------------------------------------------------------------


def scramble(plain, key):
    return bytes((b + key) % 256 for b in plain)


def shown_by_lr(plain, key):
    """What lr prints of a scrambled log whose plain text is `plain`: each
    piece (ending after a stored byte 10, after 255 bytes or at the end of
    the file) and a newline of its own."""
    out, piece = bytearray(), bytearray()
    for b in plain:
        piece.append(b)
        if (b + key) % 256 == 10 or len(piece) == 255:
            out += piece + b"\n"
            piece.clear()
    if piece:
        out += piece + b"\n"
    return bytes(out)


def play_logs(workdir):
    return sorted(p.name for p in pathlib.Path(workdir).iterdir()
                  if LOG_NAME.match(p.name))


def read(workdir, name):
    path = pathlib.Path(workdir, name)
    return path.read_bytes() if path.exists() else None


def new_play_log(t, name, workdir, before):
    """The one play log a run created in workdir, as bytes."""
    created = sorted(set(play_logs(workdir)) - set(before))
    t.true(f"{name}: one new play log", len(created) == 1, f"{created}")
    return read(workdir, created[0]) if created else b""


def as_lf(t, name, target, data):
    """Checks that every line end of a text stream is the platform's, and
    gives the text with bare "\\n" line ends to parse."""
    lf = data.replace(target.eol, b"\n")
    t.true(f"{name}: line ends are {target.eol!r}", target.text(lf) == data,
           describe_difference(data, target.text(lf)))
    return lf


def chunks(t, name, console_lf):
    """The console after the banner, cut at each prompt: one piece of output
    per command (the command e ends without a prompt)."""
    t.true(f"{name}: banner first", console_lf.startswith(BANNER))
    body = console_lf[len(BANNER):]
    t.true(f"{name}: prompt last", body.endswith(PROMPT))
    return body.split(PROMPT)[:-1]


# --- the checks -------------------------------------------------------------


def check_lookups_and_texts(t, target, workdir):
    """Seed-free output of lookups and ldc texts, the empty-line rule and e."""
    typed = b"c20d7\n\nc100d12\nc20\nldc111\nldc466\nldc110\nldc100\ne\n"
    status, console = target.run(workdir, typed)
    t.equal("lookups: exit status after e", status, 0)
    want = (BANNER + b"[7:5]\n" + PROMPT + b"[7:5]\n" + PROMPT +
            b"[12:30]\n" + PROMPT + ERROR + b"\n" + PROMPT + LDC111 + PROMPT +
            LDC466 + PROMPT + ERROR + PROMPT + PROMPT)
    t.equal("lookups: console bytes", console, target.text(want))
    log = (b"c20d7\n[7:5]\n\n" b"c20d7\n[7:5]\n\n" b"c100d12\n[12:30]\n\n" +
           b"c20\n" + ERROR + b"\n\n" + b"ldc111\n" + LDC111 + b"\n" +
           b"ldc466\n" + LDC466 + b"\n" + b"ldc110\n" + ERROR + b"\n" + b"\n")
    t.equal("lookups: play log bytes", new_play_log(t, "lookups", workdir, []),
            target.text(log))


def check_end_of_input(t, target, workdir):
    """The end of input ends nuruka as e does; a last line without a newline
    still runs first."""
    for typed in (b"c20d7\n", b"c20d7"):
        name = f"end of input after {typed!r}"
        before = play_logs(workdir)
        status, console = target.run(workdir, typed)
        t.equal(f"{name}: exit status", status, 0)
        t.equal(f"{name}: console bytes", console,
                target.text(BANNER + b"[7:5]\n" + PROMPT))
        # The line is logged as it came, so without a newline here.
        t.equal(f"{name}: play log bytes",
                new_play_log(t, name, workdir, before),
                target.text(typed + b"[7:5]\n\n"))
    status, console = target.run(workdir, b"E\n")
    t.equal("E: exit status", status, 0)
    t.equal("E: console bytes", console, target.text(BANNER))


def check_typed_crlf(t, target, workdir):
    """Lines typed on Windows end in CR LF; the console's text mode hands
    nuruka a plain newline, so they act and are logged as on any system."""
    status, console = target.run(workdir, b"c20d7\r\nldc111\r\ne\r\n")
    t.equal("CR LF typed: exit status", status, 0)
    t.equal("CR LF typed: console bytes", console,
            target.text(BANNER + b"[7:5]\n" + PROMPT + LDC111 + PROMPT))
    t.equal("CR LF typed: play log bytes",
            new_play_log(t, "CR LF typed", workdir, []),
            target.text(b"c20d7\n[7:5]\n\nldc111\n" + LDC111 + b"\n"))


def check_dice(t, target, workdir):
    """Dice depend on the seed: console and play log must agree, and every
    face lie in range."""
    lines = [b"2d6+3", b"", b"", b"", b"d", b"3d10-2", b"g3", b"g",
             b"r20@10c2+3"]
    typed = b"\n".join(lines) + b"\ne\n"
    status, console = target.run(workdir, typed)
    t.equal("dice: exit status", status, 0)
    console = as_lf(t, "dice: console", target, console)
    log = as_lf(t, "dice: play log", target,
                new_play_log(t, "dice", workdir, []))
    results = chunks(t, "dice: console", console)
    t.equal("dice: one result per command", len(results), len(lines))
    commands, previous = [], b""
    for line in lines:
        previous = line or previous  # an empty line repeats the previous one
        commands.append(previous)
    t.equal("dice: play log holds each command line and what the console "
            "showed", log,
            b"".join(c + b"\n" + r + b"\n" for c, r in zip(commands, results)))

    faces_ok, shapes_ok, bad = True, True, []
    for command, result in zip(commands, results):
        text = result.decode("cp932")
        if command == b"2d6+3" or command == b"d":
            extra = 3 if command == b"2d6+3" else 0
            m = re.fullmatch(r"\((\d+),(\d+)\)" + (r"\+3" if extra else "") +
                             r"=(\d+)", text)
            ok = bool(m)
            if m:
                a, b, total = map(int, m.groups())
                ok = 1 <= a <= 6 and 1 <= b <= 6 and total == a + b + extra
        elif command == b"3d10-2":
            m = re.fullmatch(r"\((\d+),(\d+),(\d+)\)-2=(-?\d+)", text)
            ok = bool(m)
            if m:
                *faces, total = map(int, m.groups())
                ok = (all(1 <= f <= 10 for f in faces) and
                      total == sum(faces) - 2)
        elif command.startswith(b"g"):
            rows = text.split("\n")
            count = 3 if command == b"g3" else 1
            ok = len(rows) == count + 1 and rows[-1] == ""
            for n, row in enumerate(rows[:-1], start=1):
                m = re.fullmatch(rf"{n}回目\[(\d+),(\d+):(.+)\]", row)
                if not m:
                    ok = False
                    continue
                a, b = int(m.group(1)), int(m.group(2))
                if not (1 <= a <= 6 and 1 <= b <= 6):
                    ok = False
                    continue
                # Each face names the ability that may grow; a pair names it
                # once.
                names = [GROWTH_NAMES[a - 1]] + (
                    [GROWTH_NAMES[b - 1]] if b != a else [])
                ok = ok and m.group(3) == ",".join(names)
        else:  # the rating roll r20@10c2+3
            ok = bool(re.fullmatch(
                r"(\[\d+,\d+(\+2)?:[^\[\]]+\])+(<クリティカル×\d+>)?\+3=\d+",
                text))
            faces = [int(f) for pair in re.findall(r"\[(\d+),(\d+)", text)
                     for f in pair]
            ok = ok and bool(faces) and all(1 <= f <= 6 for f in faces)
        if not ok:
            bad.append(f"{command!r}: {text!r}")
    t.true("dice: every result well formed, faces in range, totals right",
           not bad, "\n".join(bad))


def check_scrambled_log(t, target, workdir):
    """co writes Locked.dat in binary mode; a second run shows it with lr."""
    typed = b"co\nc20d7\nldc111\nldc466\nldc110\ne\n"
    status, console = target.run(workdir, typed)
    t.equal("co: exit status", status, 0)
    t.equal("co: console bytes", console, target.text(
        BANNER + CO_MESSAGE + PROMPT + b"[7:5]\n" + PROMPT + LDC111 + PROMPT +
        LDC466 + PROMPT + ERROR + PROMPT))
    first_log = play_logs(workdir)
    played = (b"\n" + b"c20d7\n[7:5]\n\n" + b"ldc111\n" + LDC111 + b"\n" +
              b"ldc466\n" + LDC466 + b"\n" + b"ldc110\n" + ERROR + b"\n")
    t.equal("co: play log bytes", new_play_log(t, "co", workdir, []),
            target.text(played))
    # The lookup's own text goes to the play log only.
    plain = played.replace(b"[7:5]\n", b"")
    t.equal("co: Locked.dat bytes (binary: no CR added)",
            read(workdir, "Locked.dat"), scramble(plain, DEFAULT_KEY))

    status, console = target.run(workdir, b"lr\ne\n")
    t.equal("lr: exit status", status, 0)
    t.equal("lr: console bytes", console, target.text(
        BANNER + shown_by_lr(plain, DEFAULT_KEY) + PROMPT))
    t.equal("lr: a play log of its own (lr is not logged)",
            new_play_log(t, "lr", workdir, first_log), target.text(b"\n"))

    # The scramble key setting reaches nuruka.exe through Wine's environment.
    os.remove(pathlib.Path(workdir, "Locked.dat"))
    target.run(workdir, b"co\nldc111\ne\n", key=200)
    t.equal("co with NURUKA_SCRAMBLE_KEY=200: Locked.dat bytes",
            read(workdir, "Locked.dat"),
            scramble(b"\nldc111\n" + LDC111 + b"\n", 200))
    status, console = target.run(workdir, b"lr\n", key=200)
    t.equal("lr with NURUKA_SCRAMBLE_KEY=200: console bytes", console,
            target.text(BANNER + shown_by_lr(b"\nldc111\n" + LDC111 + b"\n",
                                             200) + PROMPT))
    t.equal("lr at the end of input: exit status", status, 0)


def check_lr_without_locked_dat(t, target, workdir):
    status, console = target.run(workdir, b"lr\nc20d7\n")
    t.equal("lr without Locked.dat: exit status", status, 1)
    t.equal("lr without Locked.dat: console bytes", console,
            target.text(BANNER + FILE_ERROR))
    t.equal("lr without Locked.dat: play log left empty",
            new_play_log(t, "lr without Locked.dat", workdir, []), b"")


def check_play_log_names(t, target, workdir):
    """A taken log name is never reused: with <stamp>.txt and <stamp>-2.txt
    there for every second the run may start in, it creates <stamp>-3.txt."""
    now = int(time.time())
    taken = {}
    for s in range(now - 2, now + 60):
        stamp = time.strftime("%Y%m%d%H%M%S", time.localtime(s))
        for name in (f"{stamp}.txt", f"{stamp}-2.txt"):
            taken[name] = f"kept {name}\n".encode()
            pathlib.Path(workdir, name).write_bytes(taken[name])
    status, _ = target.run(workdir, b"c20d7\ne\n")
    t.equal("taken log names: exit status", status, 0)
    created = sorted(set(play_logs(workdir)) - set(taken))
    t.true("taken log names: the run created <stamp>-3.txt",
           len(created) == 1 and LOG_NAME.match(created[0]).group(2) == "3"
           and f"{created[0][:14]}.txt" in taken, f"{created}")
    t.true("taken log names: no other log touched",
           all(read(workdir, n) == b for n, b in taken.items()))
    if created:
        t.equal("taken log names: play log bytes", read(workdir, created[0]),
                target.text(b"c20d7\n[7:5]\n\n"))


def check_memory_files(t, target, workdir):
    """set m records typed lines into a text file; m replays it."""
    typed = b"set m1\nc20d7\nldc111\nend\nm1\ne\n"
    status, console = target.run(workdir, typed)
    t.equal("memory: exit status", status, 0)
    t.equal("memory: M1.txt bytes", read(workdir, "M1.txt"),
            target.text(b"c20d7\nldc111\n"))
    t.equal("memory: console bytes", console, target.text(
        BANNER + cp932("M1に書き込み中　終了はend\nM1への書き込み終了\n") +
        PROMPT + b"\n" + b"c20d7\n[7:5]\n\n" + b"ldc111\n" + LDC111 + b"\n" +
        PROMPT))
    t.equal("memory: play log bytes", new_play_log(t, "memory", workdir, []),
            target.text(b"\n\nc20d7\n[7:5]\n\nldc111\n" + LDC111 + b"\n"))


def check_locked_dat_shared(t, target, workdir):
    """A run that turned the scrambled log on keeps Locked.dat to itself."""
    first = subprocess.Popen(target.command, cwd=workdir,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    try:
        first.stdin.write(b"co\nldc111\n")
        first.stdin.flush()
        shown = b""
        deadline = time.monotonic() + 60
        want = target.text(LDC111 + PROMPT)
        while want not in shown and time.monotonic() < deadline:
            ready, _, _ = select.select([first.stdout], [], [], 1)
            if ready:
                chunk = os.read(first.stdout.fileno(), 4096)
                if not chunk:
                    break
                shown += chunk
        t.true("shared Locked.dat: the first run has it", want in shown,
               repr(shown))
        status, console = target.run(workdir, b"co\nldc466\ne\n")
        t.equal("shared Locked.dat: the second run's console", console,
                target.text(BANNER + cp932("Locked.datは他の実行が使用中です\n") +
                            PROMPT + LDC466 + PROMPT))
        first.stdin.write(b"e\n")
        first.stdin.flush()
        first.stdin.close()
        t.equal("shared Locked.dat: exit status", first.wait(timeout=60), 0)
    finally:
        if first.poll() is None:
            first.kill()
    stored = read(workdir, "Locked.dat")
    t.equal("shared Locked.dat: only the first run's records", stored,
            scramble(b"\nldc111\n" + LDC111 + b"\n", DEFAULT_KEY))


def check_reader_gone(t, target, workdir):
    """A console reader that went away neither ends nuruka nor changes its
    logs: the whole script still runs and is logged."""
    typed = b"c20d7\n" * 2000 + b"ldc111\ne\n"
    child = subprocess.Popen(target.command, cwd=workdir,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    child.stdout.close()
    child.stdin.write(typed)
    child.stdin.close()
    t.equal("reader gone: exit status", child.wait(timeout=120), 0)
    t.equal("reader gone: play log bytes",
            new_play_log(t, "reader gone", workdir, []),
            target.text(b"c20d7\n[7:5]\n\n" * 2000 + b"ldc111\n" + LDC111 +
                        b"\n"))


def check_no_extra_dlls(t, exe):
    """Static linking: nuruka.exe needs only DLLs every Windows has."""
    objdump = shutil.which("x86_64-w64-mingw32-objdump")
    if not objdump:
        t.true("imports: x86_64-w64-mingw32-objdump found", False)
        return
    dump = subprocess.run([objdump, "-p", exe], stdout=subprocess.PIPE,
                          text=True, check=False).stdout
    dlls = sorted({d.lower() for d in re.findall(r"DLL Name: (\S+)", dump)})
    t.true("imports: only KERNEL32.dll and msvcrt.dll",
           dlls == ["kernel32.dll", "msvcrt.dll"], f"{dlls}")


# --- the console's code pages, on a Wine console over a pseudo-terminal ---


def run_on_console(command, workdir, keys, until, timeout=90):
    """Runs `command` with a pseudo-terminal as its terminal, so that Wine
    gives it a console.  Each of `keys` is a (wait-for, bytes-to-type) pair:
    the bytes are typed once the screen shows the wait-for text.  Returns
    the screen's text once it shows `until` (or the time is up), with the
    terminal's control sequences and blanks taken out."""
    master, slave = pty.openpty()
    # Raw, as a terminal emulator hands keys on: Enter stays the byte CR.
    tty.setraw(slave)
    env = os.environ.copy()
    env["LANG"] = "C.UTF-8"  # the terminal's bytes are UTF-8
    child = subprocess.Popen(command, cwd=workdir, env=env, stdin=slave,
                             stdout=slave, stderr=slave, start_new_session=True)
    os.close(slave)
    screen, raw = b"", b""
    keys = list(keys)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if keys and keys[0][0] in screen:
            os.write(master, keys.pop(0)[1])
        if not keys and until in screen:
            break
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                raw += os.read(master, 4096)
            except OSError:  # the child closed the terminal
                break
            screen = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\s", b"", raw)
    try:
        child.wait(timeout=max(1, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
    os.close(master)
    return screen


def check_console_code_pages(t, target, workdir):
    """nuruka sets the console to code page 932 while it runs (typed
    Japanese arrives as CP932 bytes) and gives back the code page it found,
    after e and after a fatal error alike.  The console starts on 850 here,
    where テスト cannot even be typed."""
    shutil.copy(target.command[-1], pathlib.Path(workdir, "nuruka.exe"))
    wine = target.command[0]
    after = b"Activecodepage:850"
    screen = run_on_console(
        [wine, "cmd.exe", "/c", "chcp 850 >nul & nuruka.exe & chcp"], workdir,
        [(b"ver3.00CG", b"set m1\r"), (b"M1", "テスト\rend\r".encode()),
         (b"end", b"e\r")], after)
    t.equal("code page 932 while running: typed テスト is CP932 in M1.txt",
            read(workdir, "M1.txt"), target.text(cp932("テスト\n")))
    t.true("code page given back after e", after in screen,
           f"screen: {screen[-200:]!r}")

    pathlib.Path(workdir, "lr.txt").write_bytes(b"lr\n")
    screen = run_on_console(
        [wine, "cmd.exe", "/c", "chcp 850 >nul & nuruka.exe <lr.txt & chcp"],
        workdir, [], after)
    t.true("code page given back after file open error!! (status 1)",
           b"fileopenerror!!" in screen and after in screen,
           f"screen: {screen[-200:]!r}")


# --- main -------------------------------------------------------------------


def main(argv):
    if len(argv) == 3 and argv[1] == "--native":
        target = Target([os.path.abspath(argv[2])], b"\n", windows=False)
    else:
        exe = os.path.abspath(os.environ["NURUKA_EXE"])
        target = Target([os.environ["NURUKA_WINE"], exe], b"\r\n",
                        windows=True)
    t = Checks()
    checks = [check_lookups_and_texts, check_end_of_input, check_dice,
              check_scrambled_log, check_lr_without_locked_dat,
              check_play_log_names, check_memory_files, check_reader_gone,
              check_locked_dat_shared]
    if target.windows:
        checks += [check_typed_crlf, check_console_code_pages]
        check_no_extra_dlls(t, target.command[-1])
    for check in checks:
        with tempfile.TemporaryDirectory(prefix="nuruka-win-") as workdir:
            try:
                check(t, target, workdir)
            except subprocess.TimeoutExpired as e:
                t.true(f"{check.__name__}: nuruka ended in time", False, str(e))
    print(f"{t.passed} passed, {t.failed} failed")
    return 0 if t.failed == 0 and t.passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
