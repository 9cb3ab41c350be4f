#!/usr/bin/env python3
"""Plays the launcher's whole journey under Wine against the stand-in platform and the
stand-in game, as far as Wine allows: package query, download with moving progress,
unpacking, launcher copy and shortcut, login window, the game started with its command
line, a payment and the game's exit.

Run through scripts/run.sh, which builds the launcher and starts a Wine session on a demo
prefix of its own (DISPLAY and WINEPREFIX set). Wine has no HTML engine here, so the
login and pay pages' script cannot run: their calls (login_success, pay_success_close)
are made through the launcher's bridge, exactly as the pages would make them.

The install stays in the demo prefix, so a second run takes the up-to-date road.
"""
import argparse
import os
import shutil
import subprocess
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parents[1]
sys.path.insert(0, str(REPO / "tests" / "wine"))
import wine_harness as wh  # noqa: E402

API_PORT = 18080  # the build-time API address of the demo build


def log(text):
    print(f"[demo] {text}", flush=True)


class DebugPrinter(threading.Thread):
    """Prints a Windows program's debugger lines as they come (code page 936)."""

    def __init__(self, program, tag):
        super().__init__(daemon=True)
        self.program, self.tag, self.seen, self.stopping = program, tag, 0, False

    def run(self):
        while not self.stopping:
            self.flush()
            time.sleep(0.2)

    def flush(self):
        lines = self.program.debug_lines()
        for line in lines[self.seen:]:
            if line.startswith("下载速度".encode("gbk")) or line == b"Notify":
                continue  # twice a second while downloading; the label shows the progress
            print(f"  [{self.tag}] {line.decode('gbk', 'replace')}", flush=True)
        self.seen = len(lines)

    def lines(self):
        return self.program.debug_lines()


def wait_until(predicate, what, timeout):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise SystemExit(f"[demo] gave up waiting for {what}")
        time.sleep(0.2)


def winmsg(exe, *args):
    return subprocess.run([wh.WINE64, exe, *args], capture_output=True, text=True,
                          env=wh.wine_env(), timeout=30)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the win64 build folder")
    parser.add_argument("--artifacts", required=True, help="where screenshots go")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    artifacts = Path(args.artifacts)
    artifacts.mkdir(parents=True, exist_ok=True)
    prefix = Path(os.environ["WINEPREFIX"])
    virtual_display = os.environ.get("DEMO_VIRTUAL_DISPLAY") == "1"

    # The launcher installs on the fixed drive with the most free space; Wine's Z: drive
    # is the host's root folder, which a demo must not write into.
    z_drive = prefix / "dosdevices" / "z:"
    if z_drive.is_symlink():
        z_drive.unlink()
    demo = prefix / "drive_c" / "MarvaneDemo"
    demo.mkdir(parents=True, exist_ok=True)
    for name, source in (("MarvaneLauncher.exe", build / "app" / "MarvaneLauncher.exe"),
                         ("winmsg.exe", build / "tools" / "winmsg" / "winmsg.exe")):
        shutil.copyfile(source, demo / name)
    launcher_exe = "C:\\MarvaneDemo\\MarvaneLauncher.exe"
    winmsg_exe = "C:\\MarvaneDemo\\winmsg.exe"

    packages = build / "demo" / "packages"
    package = packages / "full.7z"
    if not package.exists():
        packages.mkdir(parents=True, exist_ok=True)
        subprocess.run([sys.executable, str(HERE / "make_demo_package.py"), "--game-exe",
                        str(build / "tools" / "fake_game" / "Game.exe"), "--out", str(package),
                        "--extra-mib", "24"], check=True)
    shutil.copyfile(package, packages / "update.7z")
    version = subprocess.run(["grep", "-m1", "FAKE_GAME_VERSION:STRING", "CMakeCache.txt"],
                             cwd=build, capture_output=True, text=True).stdout.split("=")[-1]
    version = version.strip() or "1.0.2.0"

    log(f"stand-in platform on http://127.0.0.1:{API_PORT}, package {package.stat().st_size} "
        f"bytes, version {version}")
    size = package.stat().st_size
    stand_in = subprocess.Popen(
        [sys.executable, str(HERE / "stand_in_platform.py"), "--port", str(API_PORT),
         "--packages", str(packages), "--version-name", version,
         "--config", '{"rate": %d}' % max(1 << 20, size // 8)],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        first, ready = stand_in.stdout.readline(), stand_in.stdout.readline()
        if ready.strip() != b"READY":
            raise SystemExit(f"[demo] the stand-in platform did not start: {first!r}")
        run_journey(launcher_exe, winmsg_exe, prefix, artifacts, virtual_display)
    finally:
        stand_in.stdin.close()
        stand_in.wait(timeout=10)
        log("stand-in platform stopped")


def run_journey(launcher_exe, winmsg_exe, prefix, artifacts, virtual_display):
    env = wh.wine_env()
    # On Windows this would be the stand-in's pay page; without an HTML engine a web page
    # fails to load under Wine (and a pay page that fails closes its window), so a blank
    # page stands for one that loaded.
    pay_url = "about:blank#order=demo-1&amount=60&sub=gems"
    # The stand-in game inherits this from the launcher: pay once, and once the pay window
    # has come and gone, leave.
    env["MARVANE_GAME_ACTIONS"] = f"wait=1500;pay={pay_url};paid;exit"
    launcher = wh.WindowsProgram([launcher_exe], {**env, "WINEDEBUG": "warn+debugstr"})
    printer = DebugPrinter(launcher, "launcher")
    printer.start()
    try:
        if winmsg(winmsg_exe, "wait", "QuavGameLauncherBrisol", "30000").returncode != 0:
            raise SystemExit("[demo] the download screen did not appear")
        log("download screen shown")

        def has(prefix_bytes):
            return any(l.startswith(prefix_bytes) for l in printer.lines())

        def snapshot(name, what):
            if virtual_display:
                shot = artifacts / name
                wh.screenshot(shot)
                log(f"screenshot of {what}: {shot}")

        # Whichever comes first tells the road: a download, or the game already current.
        wait_until(lambda: has(b"OnDownloadStart") or has(b"LoginWindow, mLoadUrl="),
                   "a download or the login window", 60)
        if has(b"OnDownloadStart"):
            time.sleep(3)
            snapshot("demo-download.png", "the download screen mid-download")
            wait_until(lambda: has(b"LoginWindow, mLoadUrl="), "the login window", 300)
        else:
            log("the installed game is current: straight to the login window")
        time.sleep(2)
        snapshot("demo-login.png", "the login window")

        log("the login page's script runs only on Windows (no HTML engine in Wine here); "
            "playing its login_success call through the bridge")
        login_json = subprocess.run(
            ["curl", "-s", f"http://127.0.0.1:{API_PORT}/control/login-json?account=demo"],
            capture_output=True, text=True).stdout
        winmsg(winmsg_exe, "bridge", "LoginWindow", "login_success", login_json)
        wait_until(lambda: has(b"pay_url: "), "the game's payment request", 60)
        time.sleep(1)
        log("pay window open, modal to the game's window; playing the pay page's "
            "pay_success_close call")
        winmsg(winmsg_exe, "bridge", "PayWindow", "pay_success_close",
               f"http://127.0.0.1:{API_PORT}/web-sdk/paid?order=demo-1")
        code = launcher.finish(timeout=60).returncode
        log(f"launcher exited with code {code} after the game's exit message")
    finally:
        printer.stopping = True
        printer.join()
        printer.flush()
        if launcher.poll() is None:
            winmsg(winmsg_exe, "close", "QuavGameLauncherBrisol")
            launcher.finish(timeout=30)
        winmsg(winmsg_exe, "close", "MarvaneStandInGame")
    installed = prefix / "drive_c" / "marvane_brisolgame"
    log(f"installed game: {installed} (Marvane_Launcher.exe: "
        f"{(installed / 'Marvane_Launcher.exe').exists()}); run again for the up-to-date road")


if __name__ == "__main__":
    main()
