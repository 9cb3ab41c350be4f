#!/usr/bin/env python3
"""The launcher's benchmarks under Wine (see launcher_bench.sh for what each measures).
Runs inside a Wine session; prints figures, never fails on them."""
import argparse
import contextlib
import os
import random
import shutil
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "wine"))
import launch_support as ls  # noqa: E402
import wine_harness as wh  # noqa: E402

BENCH_DIR = Path(os.environ["BENCH_DIR"])
ROOT_COLOUR = (0x20, 0x80, 0xC0)
HZ = os.sysconf("SC_CLK_TCK")


def say(text):
    print(f"[launcher_bench] {text}", flush=True)


def cpu_seconds(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / HZ  # utime + stime


def peak_rss_mib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) / 1024
    return float("nan")


def wineserver_pid():
    out = subprocess.run(["pgrep", "-n", "wineserver"], capture_output=True, text=True)
    return int(out.stdout.split()[0])


# --- start-up ----------------------------------------------------------------------------

def first_paint_seconds(argv, window_class):
    """Seconds from the process start until the screen's centre shows its window."""
    wh.set_root_colour("#2080c0")
    width, height = wh.screen_size()
    env = {**wh.wine_env(), "WINEDEBUG": "-all"}
    started = time.monotonic()
    program = subprocess.Popen([wh.WINE64, *argv], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    shot = BENCH_DIR / "centre.ppm"
    try:
        while True:
            subprocess.run([wh.IMPORT, "-window", "root", "-crop",
                            f"1x1+{width // 2}+{height // 2}", str(shot)],
                           env={**os.environ, "LC_ALL": "C.UTF-8"}, check=True)
            if shot.read_bytes()[-3:] != bytes(ROOT_COLOUR):
                return time.monotonic() - started
            if time.monotonic() - started > 60:
                raise SystemExit(f"{argv[0]} showed nothing within 60 s")
    finally:
        ls.winmsg("close", window_class)
        try:
            program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
        while ls.window_info(window_class) is not None:
            time.sleep(0.1)


def startup_rows(title, bare_exe, launcher_exe, rounds):
    launcher, bare = [], []
    first_paint_seconds([bare_exe], "BareWindow")  # warm the caches
    for _ in range(rounds):
        bare.append(first_paint_seconds([bare_exe], "BareWindow"))
        launcher.append(first_paint_seconds([launcher_exe], ls.MAIN_CLASS))
    b, l = statistics.median(bare), statistics.median(launcher)
    say(title)
    say(f"  bare window program  {b:6.3f} s   {['%.3f' % x for x in bare]}")
    say(f"  launcher             {l:6.3f} s   {['%.3f' % x for x in launcher]}")
    say(f"  ratio launcher / bare: {l / b:.2f} (target <= 1.5)")


def startup(*argv):
    # The shell script leaves the 32-bit rows out for --no-i686.
    numbers = [a for a in argv if a != "--no-i686"]
    rounds = int(numbers[0]) if numbers else 5
    say(f"first painted window, median of {rounds} (screen polled with ImageMagick, "
        f"~0.05 s resolution)")
    startup_rows("x86_64 launcher and bare window under 64-bit Wine:",
                 os.environ["BARE_WINDOW_EXE"], ls.LAUNCHER, rounds)
    if "I686_LAUNCHER_EXE" not in os.environ:
        return
    with wh.WineSession(os.environ["I686_WINEPREFIX"]) as session:
        with environment(WINEPREFIX=session.prefix, DISPLAY=session.display):
            subprocess.run([wh.WINE64, "cmd.exe", "/c", "exit"], env=wh.wine_env(),
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            startup_rows(f"i686 release launcher and i686 bare window under 32-bit Wine "
                         f"({os.environ['I686_MODE']}):",
                         os.environ["BARE_WINDOW_I686_EXE"], os.environ["I686_LAUNCHER_EXE"],
                         rounds)


# --- a big package, phase by phase ---------------------------------------------------------
#
# Every time below is when an event was seen, on this process's monotonic clock (the
# stand-in's log uses the same clock). A launcher's debugger lines are timed as they
# arrive through a pipe from Wine's debugstr trace: Wine writes each line with one write()
# as the program makes the call, and a probe program that printed QueryPerformanceCounter
# in its lines saw them arrive 0-2 ms later. Wine's own "+timestamp" prefix was not used:
# it is the tick count of the shared user data, which the server refreshes only now and
# then (it lagged the probe's clock by 1-9 ms), on CLOCK_MONOTONIC_RAW (0.2 s off this
# clock after a few hours). The shortcut, which no line announces, is timed by its file's
# modification time (the kernel's coarse clock: a tick early at most).

MIB = 1 << 20
BUDGET_SECONDS = 0.3  # query, clean-up, copy, shortcut and login window together
# Speed targets, as shares of the reference's speed under the same Wine.
DOWNLOAD_TARGET = 1.0  # against curl.exe -o
UNPACK_TARGET = 0.95  # against 7z.exe x
INSTALL_TARGET = 0.95  # start to login window, against curl.exe then 7z.exe
DROPPED_TARGET = 0.8  # a connection dropped every 100 MiB, against the clean download
MEMORY_TARGET_MIB = 200
DROP_EVERY = 100 * MIB

UNZIP_OK = "解压缩成功！".encode("gbk")
ARCHIVE_DELETED = "删除压缩文件成功！".encode("gbk")
# The events that bound the phases, in the order the launcher passes them (app/main.cpp,
# app/main_window.cpp, app/launch_flow.cpp, app/placement.cpp, web/login_window.cpp):
# "Notify" is the download screen's "windowinit", sent at its first paint, whose handler
# sends the package query; the road is chosen once the answer is read and the game's
# version looked up; the download ends with OnDownloadSucc, the unpacking with its success
# line; then the marker and the archive go, the launcher copy and the shortcut are placed,
# and "LoginWindow Notify..." is the login window's "windowinit", at its first paint.
MARKS = [
    ("download screen", lambda l: l == b"Notify"),
    ("road chosen", lambda l: l == b"exe version info is empty. start download game"),
    ("downloaded", lambda l: l.startswith(b"OnDownloadSucc, ")),
    ("unpacked", lambda l: l == UNZIP_OK),
    ("archive deleted", lambda l: l == ARCHIVE_DELETED),
    ("launcher copied", lambda l: l.startswith(b"Copy Launcher, from ")),
    ("login window", lambda l: l == b"LoginWindow Notify..."),
]
LOGIN_SHOWN = MARKS[-1][1]
# Wine's X11 driver hides a window by waiting for the window manager to mark it withdrawn,
# for up to 2 s, and says so when none did (Xvfb runs none): the launcher hides its
# download screen before it opens the login window.
WITHDRAWN_TIMEOUT = b"wait_for_withdrawn_state"


class TimedProgram:
    """A Windows program whose debugger lines are kept with the time each arrived."""

    def __init__(self, argv, env, cwd=None):
        # Wine passes the environment on to the processes it starts for the program (a
        # 32-bit one runs in a process of its own): the token finds them.
        self.token = f"{os.getpid()}-{time.monotonic_ns()}"
        env = {**env, "WINEDEBUG": "warn+debugstr", "LAUNCHER_BENCH_RUN": self.token}
        self.lines = []  # (seconds, bytes)
        self.withdrawn_timeouts = []  # seconds
        self.started = time.monotonic()
        self.process = subprocess.Popen([wh.WINE64, *argv], env=env, cwd=cwd,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for raw in self.process.stderr:
            seen = time.monotonic()
            for line in wh.parse_debug_strings(raw):
                self.lines.append((seen, line))
            if WITHDRAWN_TIMEOUT in raw:
                self.withdrawn_timeouts.append(seen)

    def first(self, predicate, after=0.0):
        """Time of the first line after `after` for which `predicate` holds, or None."""
        return next((t for t, l in list(self.lines) if t >= after and predicate(l)), None)

    def processes(self, name):
        """Linux processes running Windows program `name` for this program: the program
        itself, or under emulation the emulator running it (never Wine's start.exe)."""
        found = []
        for entry in Path("/proc").iterdir():
            try:
                environ = (entry / "environ").read_bytes()
                cmdline = (entry / "cmdline").read_bytes()
            except OSError:
                continue
            if (b"LAUNCHER_BENCH_RUN=" + self.token.encode() in environ and
                    name.encode() in cmdline and b"start.exe" not in cmdline):
                found.append(int(entry.name))
        return found


def start_desktop():
    """Wine starts its desktop process with the session's first window: once here, so
    that no timed program pays for it."""
    ls.winmsg("info", ls.MAIN_CLASS)


def settle():
    """Dirty pages of the run before go to the disk first, so they do not slow this one."""
    os.sync()
    time.sleep(1)


def timed_run(argv, env=None, cwd=None):
    """Wall time of a program from its start to its end (a Windows one through Wine)."""
    started = time.monotonic()
    subprocess.run(argv, env=env, cwd=cwd, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL)
    return time.monotonic() - started


def transfer(requests):
    """Seconds from the first package request's arrival to the last one's answer being
    out, on the stand-in's side, and the number of requests."""
    gets = [r for r in requests if r["path"].startswith("/packages/") and r["method"] == "GET"]
    if not gets or any(r["end"] is None for r in gets):
        return float("nan"), len(gets)
    return max(r["end"] for r in gets) - min(r["time"] for r in gets), len(gets)


class References:
    """curl -o then 7-Zip's x, each timed as a whole process."""

    def __init__(self, label, curl, unpack, wire, gets):
        self.label, self.curl, self.unpack, self.wire, self.gets = label, curl, unpack, wire, gets

    @property
    def total(self):
        return self.curl + self.unpack


def native_references(stand_in, url):
    out = BENCH_DIR / "reference"
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir()
    settle()
    since = len(stand_in.log()["requests"])
    curl = timed_run(["curl", "-sS", "-o", str(out / "full.7z"), url])
    wire, gets = transfer(stand_in.log()["requests"][since:])
    settle()
    unpack = timed_run(["7zz", "x", "-y", "-bd", "-o" + str(out / "marvane"), str(out / "full.7z")])
    shutil.rmtree(out, ignore_errors=True)
    return References("curl -o + 7zz x (native)", curl, unpack, wire, gets)


def wine_references(tools, stand_in, url, label):
    """curl.exe and 7z.exe under the current Wine session, writing where the launcher
    installs (drive C: of the prefix)."""
    windows_out = "C:\\flowtests\\bench-reference"
    out = ls.linux_path(windows_out)
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    env = wh.wine_env()
    settle()
    since = len(stand_in.log()["requests"])
    curl = timed_run([wh.WINE64, str(tools / "curl.exe"), "-sS", "-o",
                      windows_out + "\\full.7z", url], env=env)
    wire, gets = transfer(stand_in.log()["requests"][since:])
    settle()
    unpack = timed_run([wh.WINE64, str(tools / "7z.exe"), "x", "-y", "-bd",
                        "-o" + windows_out + "\\marvane", windows_out + "\\full.7z"], env=env)
    shutil.rmtree(out, ignore_errors=True)
    return References(label, curl, unpack, wire, gets)


class LauncherRun:
    """One launcher from its start to its login window: event times, memory, requests."""

    def __init__(self, program, events, peak_mib, requests, lines_file):
        self.program, self.events, self.peak_mib = program, events, peak_mib
        self.requests, self.lines_file = requests, lines_file

    def span(self, first, last):
        a = self.program.started if first == "start" else self.events.get(first)
        b = self.events.get(last)
        return float("nan") if a is None or b is None else b - a


def run_launcher(exe, stand_in, label, timeout=1800):
    install = ls.Install("bench")
    settle()
    since = len(stand_in.log()["requests"])
    program = TimedProgram([exe], wh.wine_env())
    deadline = program.started + timeout
    name = Path(exe).name
    while program.first(LOGIN_SHOWN) is None:
        if time.monotonic() > deadline or program.process.poll() is not None:
            ls.kill_windows_program(program.process)
            raise SystemExit(f"{label}: no login window within {timeout} s:\n" +
                             ls.tail([l for _, l in program.lines]))
        time.sleep(0.05)
    # The high-water mark the kernel keeps: the peak of the whole run so far.
    peaks = [peak_rss_mib(pid) for pid in program.processes(name)]
    peak = max(peaks) if peaks else float("nan")
    ls.winmsg("close", ls.MAIN_CLASS)
    try:
        program.process.wait(timeout=120)
    except subprocess.TimeoutExpired:
        ls.kill_windows_program(program.process)
    while ls.window_info(ls.MAIN_CLASS) is not None:
        time.sleep(0.1)

    events = {}
    after = program.started
    for mark, predicate in MARKS:
        if mark == "login window" and "launcher copied" in events:
            # No line says the shortcut is saved: its file's time does.
            shortcut = ls.desktop_shortcut()
            if shortcut.exists():
                offset = time.time() - time.monotonic()
                events["shortcut"] = shortcut.stat().st_mtime_ns / 1e9 - offset
        seen = program.first(predicate, after)
        if seen is not None:
            events[mark] = after = seen
    lines_file = BENCH_DIR / f"{label}-lines.txt"
    lines_file.write_text("".join(f"{t - program.started:10.4f}  {l.decode('gbk', 'replace')}\n"
                                  for t, l in program.lines))
    requests = stand_in.log()["requests"][since:]
    shutil.rmtree(install.root, ignore_errors=True)
    return LauncherRun(program, events, peak, requests, lines_file)


def ratio_text(reference, measured, target):
    return f"{reference / measured:5.2f} of its speed (target >= {target})"


def print_phases(title, run, ref, memory_note=""):
    spans = [
        ("start-up (start to first paint)", "start", "download screen"),
        ("query (to the road chosen)", "download screen", "road chosen"),
        ("download", "road chosen", "downloaded"),
        ("unpacking", "downloaded", "unpacked"),
        ("clean-up (marker, archive)", "unpacked", "archive deleted"),
        ("launcher copy", "archive deleted", "launcher copied"),
        ("shortcut", "launcher copied", "shortcut"),
        ("login window shown", "shortcut", "login window"),
    ]
    t = {name: run.span(a, b) for name, a, b in spans}
    say(title)
    say(f"  {'phase':34} {'launcher':>9}   reference")
    for name, _, _ in spans:
        line = f"  {name:34} {t[name]:8.3f}s"
        if name == "download":
            line += f"   curl.exe -o {ref.curl:7.3f}s  {ratio_text(ref.curl, t[name], DOWNLOAD_TARGET)}"
        elif name == "unpacking":
            line += f"   7z.exe x    {ref.unpack:7.3f}s  {ratio_text(ref.unpack, t[name], UNPACK_TARGET)}"
        say(line)
        hidden = [w for w in run.program.withdrawn_timeouts
                  if run.events.get("shortcut", 0) <= w <= run.events.get("login window", 0)]
        if name == "login window shown" and hidden:
            say(f"    of which hiding the download screen   {hidden[0] - run.events['shortcut']:8.3f}s"
                f"   (to Wine's wait_for_withdrawn_state timeout: no window manager)")
    small = sum(t[n] for n in ("query (to the road chosen)", "clean-up (marker, archive)",
                               "launcher copy", "shortcut", "login window shown"))
    say(f"  {'query+clean-up+copy+shortcut+login':34} {small:8.3f}s   budget {BUDGET_SECONDS:.3f}s"
        f"  {small / BUDGET_SECONDS:5.2f} of the budget (target <= 1)")
    whole = run.span("start", "login window")
    say(f"  {'whole install (start to login)':34} {whole:8.3f}s   curl.exe + 7z.exe {ref.total:7.3f}s"
        f"  {ratio_text(ref.total, whole, INSTALL_TARGET)}")
    wire, gets = transfer(run.requests)
    say(f"  on the wire (stand-in log): launcher {wire:.3f}s in {gets} GETs (size probe "
        f"included), curl.exe {ref.wire:.3f}s in {ref.gets}")
    say(f"  peak resident memory: {run.peak_mib:.1f} MiB (target <= {MEMORY_TARGET_MIB})"
        + memory_note)
    say(f"  debugger lines with their times: {run.lines_file}")


def package(*argv):
    parser = argparse.ArgumentParser(prog="launcher_bench.sh package")
    parser.add_argument("size_mib", nargs="?", type=int, default=1024)
    parser.add_argument("--i686-size-mib", type=int, default=256,
                        help="package size for the 32-bit rows (slow under emulation)")
    parser.add_argument("--no-i686", action="store_true", help="leave the 32-bit rows out")
    args = parser.parse_args(argv)

    folder = BENCH_DIR / "packages"
    folder.mkdir(parents=True, exist_ok=True)
    sizes = [args.size_mib] + ([] if args.no_i686 else [args.i686_size_mib])
    for size_mib in sizes:
        archive = folder / f"full-{size_mib}.7z"
        if not archive.exists():
            say(f"making a {size_mib} MiB package")
            ls.make_package(archive, extra_mib=max(1, size_mib - 4))
    say(f"load average before: {' '.join(Path('/proc/loadavg').read_text().split()[:3])}")

    stand_in = ls.StandIn(folder, ls.GAME_VERSION, config={"full": f"full-{args.size_mib}.7z"})
    try:
        url = f"{stand_in.base}/packages/full-{args.size_mib}.7z"
        size = (folder / f"full-{args.size_mib}.7z").stat().st_size / MIB
        native = native_references(stand_in, url)
        start_desktop()
        wine64 = wine_references(Path(os.environ["BENCH_TOOLS_X86_64"]) / "bin", stand_in, url,
                                 "curl.exe -o + 7z.exe x (64-bit Wine)")
        run64 = run_launcher(ls.LAUNCHER, stand_in, "x86_64")
        stand_in.configure(package_fault="drop", drop_after=DROP_EVERY, drop_times=1000)
        dropped = run_launcher(ls.LAUNCHER, stand_in, "x86_64-drops")
        stand_in.configure(package_fault="none")

        say(f"package {size:.1f} MiB from the stand-in over loopback")
        for ref in (native, wine64):
            say(f"  {ref.label:38} {ref.curl:7.3f}s + {ref.unpack:7.3f}s = {ref.total:7.3f}s "
                f"({size / ref.curl:6.1f} MiB/s down, {size / ref.unpack:6.1f} MiB/s unpacked; "
                f"curl on the wire {ref.wire:.3f}s)")
        say(f"  64-bit Wine against native: curl {wine64.curl / native.curl:.2f}x, "
            f"7-Zip {wine64.unpack / native.unpack:.2f}x the time")
        print_phases("x86_64 launcher under 64-bit Wine, against curl.exe and 7z.exe there:",
                     run64, wine64)
        clean = run64.span("road chosen", "downloaded")
        cut = dropped.span("road chosen", "downloaded")
        _, gets = transfer(dropped.requests)
        say(f"download with the connection dropped every {DROP_EVERY // MIB} MiB "
            f"({gets} GETs, size probe included): {cut:.3f}s against {clean:.3f}s clean, "
            f"{clean / cut:.2f} of the clean speed (target >= {DROPPED_TARGET})")

        if not args.no_i686:
            i686_rows(stand_in, args.i686_size_mib)
    finally:
        stand_in.stop()
    say(f"load average after: {' '.join(Path('/proc/loadavg').read_text().split()[:3])}")


@contextlib.contextmanager
def environment(**values):
    """The session's variables (WINEPREFIX, DISPLAY) for everything started inside."""
    before = {name: os.environ.get(name) for name in values}
    os.environ.update(values)
    try:
        yield
    finally:
        for name, value in before.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value


def i686_rows(stand_in, size_mib):
    """The shipped i686 executable and the i686 tools under 32-bit Wine, in a WoW64 prefix
    and session of their own, as tests/wine/run_i686.sh runs them."""
    mode = os.environ["I686_MODE"]
    stand_in.configure(full=f"full-{size_mib}.7z")
    url = f"{stand_in.base}/packages/full-{size_mib}.7z"
    size = (BENCH_DIR / "packages" / f"full-{size_mib}.7z").stat().st_size / MIB
    native = native_references(stand_in, url)
    with wh.WineSession(os.environ["I686_WINEPREFIX"]) as session:
        with environment(WINEPREFIX=session.prefix, DISPLAY=session.display):
            # Wine's services start now, not inside the first timed program.
            subprocess.run([wh.WINE64, "cmd.exe", "/c", "exit"], env=wh.wine_env(),
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            start_desktop()
            wine32 = wine_references(Path(os.environ["BENCH_TOOLS_I686"]) / "bin", stand_in, url,
                                     "curl.exe -o + 7z.exe x (32-bit Wine)")
            run32 = run_launcher(os.environ["I686_LAUNCHER_EXE"], stand_in, "i686")
    say(f"package {size:.1f} MiB for the 32-bit rows; 32-bit code runs {mode} on this machine"
        + (" (QEMU user-mode emulation)" if mode == "emulated" else ""))
    for ref in (native, wine32):
        say(f"  {ref.label:38} {ref.curl:7.3f}s + {ref.unpack:7.3f}s = {ref.total:7.3f}s "
            f"({size / ref.curl:6.1f} MiB/s down, {size / ref.unpack:6.1f} MiB/s unpacked; "
            f"curl on the wire {ref.wire:.3f}s)")
    print_phases(f"i686 release launcher under 32-bit Wine ({mode}), against the i686 "
                 f"curl.exe and 7z.exe there:", run32, wine32,
                 ", the emulator's process with QEMU's own memory" if mode == "emulated" else "")


# --- the hidden launcher during a game -------------------------------------------------

def session(seconds=30):
    seconds = float(seconds)
    packages = BENCH_DIR / "packages-session"
    if not (packages / "full.7z").exists():
        packages.mkdir(parents=True, exist_ok=True)
        ls.make_package(packages / "full.7z")
    stand_in = ls.StandIn(packages, ls.GAME_VERSION)
    server = None
    try:
        install = ls.Install("bench-session")
        wait_ms = int((seconds + 8) * 1000)
        launcher = ls.Launcher(game_actions=f"wait={wait_ms};exit")
        launcher.wait_for_login(timeout=120)
        ls.winmsg("bridge", ls.LOGIN_CLASS, "login_success", stand_in.login_json("bench"))
        launcher.wait_for_line(b"OnWebSocketOpenCallback", timeout=60)
        time.sleep(3)
        server = wineserver_pid()
        pid = launcher.process.pid
        c0, s0 = cpu_seconds(pid), cpu_seconds(server)
        time.sleep(seconds)
        c1, s1 = cpu_seconds(pid), cpu_seconds(server)
        sent = None
        while launcher.process.poll() is None:
            if sent is None and b"Marvane: send game_exit" in launcher.lines():
                sent = time.monotonic()
            time.sleep(0.005)
        ended = time.monotonic()
        ls.winmsg("close", "MarvaneStandInGame")
        shutil.rmtree(install.root, ignore_errors=True)
    finally:
        stand_in.stop()

    notepad = subprocess.Popen([wh.WINE64, "notepad"], env={**wh.wine_env(), "WINEDEBUG": "-all"})
    ls.winmsg("wait", "Notepad", "30000")
    time.sleep(3)
    n0, ns0 = cpu_seconds(notepad.pid), cpu_seconds(server)
    time.sleep(seconds)
    n1, ns1 = cpu_seconds(notepad.pid), cpu_seconds(server)
    notepad.kill()
    notepad.wait()

    def pct(a, b):
        return 100 * (b - a) / seconds

    say(f"CPU over {seconds:.0f} s while the stand-in game runs (share of one core):")
    say(f"  hidden launcher  {pct(c0, c1):5.2f} %   wineserver {pct(s0, s1):5.2f} %")
    say(f"  Wine's notepad   {pct(n0, n1):5.2f} %   wineserver {pct(ns0, ns1):5.2f} %")
    if sent is not None:
        say(f"  game_exit to launcher exit: {1000 * (ended - sent):.0f} ms "
            f"(both seen by polling every 5 ms)")


def make_game_package(archive, size_mib, files):
    """A package of about `size_mib` MiB in `files` files, as a game ships: many small
    text-like files and a hundred large incompressible assets, packed fast (-mx1) in
    blocks of 64 MiB."""
    source = archive.parent / "catalogue-source"
    shutil.rmtree(source, ignore_errors=True)
    generator = random.Random(0x32)
    assets = 100
    small = max(1, files - assets)
    small_bytes = 8 << 10
    asset_bytes = max(1, (size_mib * MIB - small * small_bytes) // assets)
    source.mkdir(parents=True)
    shutil.copy(ls.GAME_EXE, source / "Game.exe")
    words = [bytes(generator.choices(b"abcdefghijklmnopqrstuvwxyz", k=6)) for _ in range(500)]
    for n in range(small):
        path = source / "scripts" / f"{n % 50:02d}" / f"s{n:05d}.lua"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(b" ".join(generator.choices(words, k=small_bytes // 7))[:small_bytes])
    for n in range(assets):
        path = source / "assets" / f"a{n:03d}.bin"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(os.urandom(asset_bytes))
    subprocess.run(["7zz", "a", "-t7z", "-mx=1", "-ms=64m", "-bd", str(archive) + ".tmp", "."],
                   cwd=source, check=True, stdout=subprocess.DEVNULL)
    os.replace(str(archive) + ".tmp", archive)
    shutil.rmtree(source)


def drop_caches():
    """Written pages to the disk, then every cached page dropped (needs root): the next
    reads come from the disk."""
    os.sync()
    Path("/proc/sys/vm/drop_caches").write_text("3\n")


def driver(*args):
    """The catalogue driver under the session's Wine: (its figures, wall seconds)."""
    started = time.monotonic()
    out = subprocess.run([wh.WINE64, os.environ["CATALOGUE_BENCH_EXE"], *args],
                         env=wh.wine_env(), check=True, capture_output=True, text=True)
    wall = time.monotonic() - started
    figures = dict(item.split("=") for item in out.stdout.split())
    return {k: float(v) for k, v in figures.items()}, wall


def catalogue(*argv):
    parser = argparse.ArgumentParser(prog="launcher_bench.sh catalogue")
    parser.add_argument("size_mib", nargs="?", type=int, default=1024)
    parser.add_argument("--files", type=int, default=10000)
    args = parser.parse_args(argv)

    folder = BENCH_DIR / "catalogue"
    folder.mkdir(parents=True, exist_ok=True)
    name = f"game-{args.size_mib}-{args.files}.7z"
    archive = folder / name
    if not archive.exists():
        say(f"making a {args.size_mib} MiB package of {args.files} files (once)")
        make_game_package(archive, args.size_mib, args.files)
    install = folder / "install"
    shutil.rmtree(install, ignore_errors=True)
    subprocess.run(["7zz", "x", "-y", "-bd", "-o" + str(install / "marvane"), str(archive)],
                   check=True, stdout=subprocess.DEVNULL)
    game = "Z:" + str(install / "marvane").replace("/", "\\")
    kept = "Z:" + str(folder / "kept.catalogue").replace("/", "\\")
    library = "Z:" + os.environ["LAUNCHER_7ZXA_DLL"].replace("/", "\\")
    size = archive.stat().st_size
    tools = Path(os.environ["BENCH_TOOLS_X86_64"]) / "bin"

    stand_in = ls.StandIn(folder, ls.GAME_VERSION, config={"full": name})
    try:
        url = f"{stand_in.base}/packages/{name}"
        start_desktop()
        since = len(stand_in.package_requests())
        read, _ = driver("catalogue", library, url, kept)
        requests = stand_in.package_requests()[since:]
        catalogue_bytes = sum(r["bytes_sent"] for r in requests)
        driver("quick", kept, game)  # the disk cache warmed
        quick, _ = driver("quick", kept, game)
        # The full check and 7-Zip's hash of the same files, each from a cold disk cache
        # and again warm.
        seven_argv = [wh.WINE64, str(tools / "7z.exe"), "h", "-r", "-bd", game + "\\*"]
        seven_bare = timed_run([wh.WINE64, str(tools / "7z.exe"), "i"], env=wh.wine_env())
        drop_caches()
        full_cold, _ = driver("full", kept, game)
        full, _ = driver("full", kept, game)
        drop_caches()
        seven_cold = timed_run(seven_argv, env=wh.wine_env()) - seven_bare
        seven = timed_run(seven_argv, env=wh.wine_env()) - seven_bare
        victim = sorted((install / "marvane" / "assets").iterdir())[50]
        victim_bytes = victim.stat().st_size
        victim.unlink()
        settle()
        since = len(stand_in.package_requests())
        repair, _ = driver("repair", library, url, game, kept)
        repair_bytes = sum(r["bytes_sent"] for r in stand_in.package_requests()[since:])
        settle()
        whole = timed_run([wh.WINE64, str(tools / "curl.exe"), "-sS", "-o",
                           "Z:" + str(folder / "whole.7z").replace("/", "\\"), url],
                          env=wh.wine_env())
        (folder / "whole.7z").unlink()
    finally:
        stand_in.stop()
        shutil.rmtree(install, ignore_errors=True)

    items = int(read["items"])
    say(f"package {size / MIB:.1f} MiB, {items} items, blocks of 64 MiB (7zz -mx1 -ms=64m); "
        f"x86_64 under 64-bit Wine")
    say(f"  catalogue at the link       {read['seconds']:7.3f}s  {catalogue_bytes / 1024:9.1f} KiB "
        f"in {len(requests)} requests ({100 * catalogue_bytes / size:.3f} % of the package)")
    say(f"  quick check, warm disk      {quick['seconds']:7.3f}s  ({items} items, "
        f"{int(quick['damaged'])} damaged)")
    for label, ours, theirs in (("warm", full["seconds"], seven),
                                ("cold", full_cold["seconds"], seven_cold)):
        say(f"  full check (CRC-32), {label}   {ours:7.3f}s  against 7z.exe h {theirs:.3f}s "
            f"(its process start {seven_bare:.3f}s taken off): {theirs / ours:.2f}x its speed "
            f"(target >= 0.9)")
    say(f"  repair of one file          {repair['seconds']:7.3f}s  {repair_bytes / MIB:9.1f} MiB "
        f"({victim_bytes / MIB:.1f} MiB file in a 64 MiB block) against the whole package "
        f"with curl.exe -o {whole:.3f}s, {size / MIB:.1f} MiB")


if __name__ == "__main__":
    modes = {"startup": startup, "package": package, "session": session, "catalogue": catalogue}
    if len(sys.argv) < 2 or sys.argv[1] not in modes:
        raise SystemExit("usage: launcher_bench.sh startup|package|session|catalogue [argument]")
    modes[sys.argv[1]](*sys.argv[2:])
