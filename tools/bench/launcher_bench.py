#!/usr/bin/env python3
"""The launcher's benchmarks under Wine (see launcher_bench.sh for what each measures).
Runs inside a Wine session; prints figures, never fails on them."""
import os
import shutil
import statistics
import subprocess
import sys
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


def startup(rounds=5):
    rounds = int(rounds)
    launcher, bare = [], []
    first_paint_seconds([os.environ["BARE_WINDOW_EXE"]], "BareWindow")  # warm the caches
    for _ in range(rounds):
        bare.append(first_paint_seconds([os.environ["BARE_WINDOW_EXE"]], "BareWindow"))
        launcher.append(first_paint_seconds([ls.LAUNCHER], ls.MAIN_CLASS))
    b, l = statistics.median(bare), statistics.median(launcher)
    say(f"first painted window, median of {rounds} (screen polled with ImageMagick, "
        f"~0.05 s resolution):")
    say(f"  bare window program  {b:6.3f} s   {['%.3f' % x for x in bare]}")
    say(f"  launcher             {l:6.3f} s   {['%.3f' % x for x in launcher]}")
    say(f"  ratio launcher / bare: {l / b:.2f} (target <= 1.5)")


# --- a big package ---------------------------------------------------------------------------

def package(size_mib=1024):
    size_mib = int(size_mib)
    packages = BENCH_DIR / f"packages-{size_mib}"
    archive = packages / "full.7z"
    if not archive.exists():
        packages.mkdir(parents=True, exist_ok=True)
        say(f"making a {size_mib} MiB package")
        ls.make_package(archive, extra_mib=max(1, size_mib - 4))
    size = archive.stat().st_size
    stand_in = ls.StandIn(packages, ls.GAME_VERSION)
    try:
        # Reference: the same package with curl, then unpacked by 7-Zip natively.
        ref = BENCH_DIR / "reference"
        shutil.rmtree(ref, ignore_errors=True)
        ref.mkdir()
        started = time.monotonic()
        subprocess.run(["curl", "-s", "-o", str(ref / "full.7z"),
                        f"{stand_in.base}/packages/full.7z"], check=True)
        curl_seconds = time.monotonic() - started
        subprocess.run(["7zz", "x", "-y", "-bd", "-o" + str(ref / "marvane"),
                        str(ref / "full.7z")], check=True, stdout=subprocess.DEVNULL)
        reference = time.monotonic() - started
        shutil.rmtree(ref, ignore_errors=True)

        install = ls.Install("bench")
        started = time.monotonic()
        launcher = ls.Launcher()
        peak = 0.0
        deadline = started + 1800
        while not any(l.startswith(b"LoginWindow, mLoadUrl=") for l in launcher.lines()):
            peak = max(peak, peak_rss_mib(launcher.process.pid))
            if time.monotonic() > deadline or launcher.process.poll() is not None:
                raise SystemExit("the launcher did not reach the login window")
            time.sleep(0.2)
        elapsed = time.monotonic() - started
        peak = max(peak, peak_rss_mib(launcher.process.pid))
        launcher.close()
        shutil.rmtree(install.root, ignore_errors=True)
    finally:
        stand_in.stop()
    mib = size / (1 << 20)
    say(f"package {mib:.0f} MiB over loopback, download and unpack:")
    say(f"  curl -o + 7zz x     {reference:7.2f} s  ({mib / reference:6.1f} MiB/s; "
        f"curl alone {curl_seconds:.2f} s)")
    say(f"  launcher start to login window  {elapsed:7.2f} s  ({mib / elapsed:6.1f} MiB/s)")
    say(f"  throughput ratio launcher / reference: {reference / elapsed:.2f} (target >= 0.9)")
    say(f"  launcher peak resident memory: {peak:.1f} MiB (target <= 200)")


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


if __name__ == "__main__":
    modes = {"startup": startup, "package": package, "session": session}
    if len(sys.argv) < 2 or sys.argv[1] not in modes:
        raise SystemExit("usage: launcher_bench.sh startup|package|session [argument]")
    modes[sys.argv[1]](*sys.argv[2:])
