"""What the tests of the real launcher need around it: the stand-in platform on the
address the launcher was built for, an install folder and settings file of their own in
the Wine prefix, the demo package, and the launcher process with its debugger output.

Needs (set by CTest): LAUNCHER_EXE, WINMSG_EXE, GAME_EXE (the stand-in game),
LAUNCHER_API_PORT (the port of the build-time API address), a Wine session.
"""
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import time
import unittest
import urllib.request
from pathlib import Path
from typing import Callable, List, Optional

import wine_harness as wh

REPO = wh.REPO_ROOT
STAND_IN = REPO / "tools" / "stand_in_platform" / "stand_in_platform.py"
MAKE_PACKAGE = REPO / "tools" / "stand_in_platform" / "make_demo_package.py"

LAUNCHER = os.environ.get("LAUNCHER_EXE", "")
WINMSG = os.environ.get("WINMSG_EXE", "")
GAME_EXE = os.environ.get("GAME_EXE", "")
GAME_VERSION = os.environ.get("GAME_VERSION", "")
API_PORT = int(os.environ.get("LAUNCHER_API_PORT", "0") or 0)
ARTIFACTS = Path(os.environ.get("ARTIFACT_DIR", "/tmp"))

MAIN_CLASS = "QuavGameLauncherBrisol"
LOGIN_CLASS = "LoginWindow"
DEVICE_ID = "0123abcd-4567-89ef-0123-456789abcdef"


def require_environment():
    """Fails (never skips) when CTest did not say where the programs are."""
    missing = [name for name, value in (("LAUNCHER_EXE", LAUNCHER), ("WINMSG_EXE", WINMSG),
                                        ("GAME_EXE", GAME_EXE), ("GAME_VERSION", GAME_VERSION),
                                        ("LAUNCHER_API_PORT", API_PORT)) if not value]
    if missing:
        raise AssertionError("the launcher tests need " + ", ".join(missing) +
                             " (run them through CTest)")
    if "DISPLAY" not in os.environ or "WINEPREFIX" not in os.environ:
        raise AssertionError("the launcher tests need a Wine session "
                             "(scripts/with-wine-session.sh)")


def require_free_port(port: int, why: str):
    """Fails, with the reason, when something listens on 127.0.0.1:`port`: a test that
    needs nobody there (a platform that is down, the launcher's own channel) would
    otherwise talk to a foreign server and prove nothing."""
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        # Connections lingering in TIME_WAIT do not count; a listener does.
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        probe.bind(("127.0.0.1", port))
    except OSError as error:
        raise AssertionError(f"port {port} must be free ({why}): {error}") from None
    finally:
        probe.close()


def gbk(text: str) -> bytes:
    return text.encode("gbk")


# --- the prefix ---------------------------------------------------------------------------

def prefix() -> Path:
    return Path(os.environ["WINEPREFIX"])


def user_folder() -> Path:
    users = [p for p in (prefix() / "drive_c" / "users").iterdir()
             if p.is_dir() and p.name != "Public"]
    if len(users) != 1:
        raise AssertionError(f"expected one user folder in the prefix, found {users}")
    return users[0]


def settings_file() -> Path:
    return user_folder() / "AppData" / "Local" / "QUAV_BRISOL" / "data.cof"


def desktop_shortcut() -> Path:
    return user_folder() / "Desktop" / "Marvane.lnk"


class Install:
    """An install folder of one test under C:\\flowtests, named in a fresh settings
    file together with a known device id, so each test starts from its own first run."""

    def __init__(self, name: str):
        self.root = prefix() / "drive_c" / "flowtests" / name
        shutil.rmtree(self.root, ignore_errors=True)
        self.windows_path = "C:\\flowtests\\" + name + "\\marvane_brisolgame"
        self.path = self.root / "marvane_brisolgame"
        settings = settings_file()
        settings.parent.mkdir(parents=True, exist_ok=True)
        settings.write_bytes(b"install_path=" + self.windows_path.encode() + b"\r\n" +
                             b"uuid=" + DEVICE_ID.encode() + b"\r\n")
        desktop_shortcut().unlink(missing_ok=True)

    @property
    def archive(self) -> Path:
        return self.path / "marvane.cache"

    @property
    def game_folder(self) -> Path:
        return self.path / "marvane"

    @property
    def launcher_copy(self) -> Path:
        return self.path / "Marvane_Launcher.exe"

    def win(self, relative: str) -> str:
        return self.windows_path + ("\\" + relative if relative else "")

    def install_game(self, package: Path):
        """Unpacks `package` into the game folder, as an earlier launch would have."""
        self.game_folder.mkdir(parents=True, exist_ok=True)
        subprocess.run(["7zz", "x", "-y", "-bd", str(package)], cwd=self.game_folder, check=True,
                       stdout=subprocess.DEVNULL)


# --- packages -----------------------------------------------------------------------------

def make_package(out: Path, extra_mib: int = 0, game_exe: str = "", slow_mib: int = 0,
                 version_file: str = "") -> Path:
    """The demo package at `out`; with `version_file`, it also carries version.txt holding
    that text."""
    args = [sys.executable, str(MAKE_PACKAGE), "--game-exe", game_exe or GAME_EXE,
            "--out", str(out)]
    if version_file:
        args += ["--version-file", version_file]
    if extra_mib:
        args += ["--extra-mib", str(extra_mib)]
    if slow_mib:
        args += ["--slow-mib", str(slow_mib)]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    return out


# What the update package carries beside the full package's files, so that a test can
# tell which of the two was fetched and unpacked.
UPDATE_MARK = ("version.txt", b"update\n")


def make_package_folder(folder: Path) -> Path:
    """A folder the stand-in serves: the demo package as the full package and, with
    UPDATE_MARK in it as well, as the update package. Returns the full package's path."""
    folder.mkdir(parents=True, exist_ok=True)
    package = make_package(folder / "full.7z")
    make_package(folder / "update.7z", version_file="update")
    return package


def package_files(package: Path) -> dict:
    """Item path -> bytes of every file in `package`, extracted by 7-Zip itself."""
    target = package.parent / (package.name + ".expected")
    shutil.rmtree(target, ignore_errors=True)
    target.mkdir()
    subprocess.run(["7zz", "x", "-y", "-bd", str(package)], cwd=target, check=True,
                   stdout=subprocess.DEVNULL)
    return {str(p.relative_to(target)): p.read_bytes()
            for p in target.rglob("*") if p.is_file()}


# --- the stand-in platform ----------------------------------------------------------------

class StandIn:
    """The stand-in platform on the build-time API port, serving `packages`."""

    def __init__(self, packages: Path, version_name: str, allow_update: str = "1",
                 config: Optional[dict] = None):
        args = [sys.executable, str(STAND_IN), "--port", str(API_PORT), "--packages",
                str(packages), "--version-name", version_name, "--allow-update", allow_update]
        if config:
            args += ["--config", json.dumps(config)]
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        first = self.process.stdout.readline().decode().strip()
        if not first.startswith("PORT "):
            self.process.kill()
            raise AssertionError(f"the stand-in platform did not start on port {API_PORT} "
                                 f"(in use?): {first!r}")
        ready = self.process.stdout.readline().decode().strip()
        if ready != "READY":
            self.process.kill()
            raise AssertionError(f"the stand-in platform is not ready: {ready!r}")
        self.base = f"http://127.0.0.1:{API_PORT}"

    def configure(self, **settings):
        self._post("/control/config", settings)

    def log(self) -> dict:
        with urllib.request.urlopen(self.base + "/control/log", timeout=wh.limit(10)) as reply:
            return json.load(reply)

    def package_requests(self) -> List[dict]:
        return [r for r in self.log()["requests"] if r["path"].startswith("/packages/")]

    def login_json(self, account: str) -> str:
        with urllib.request.urlopen(f"{self.base}/control/login-json?account={account}",
                                    timeout=wh.limit(10)) as reply:
            return reply.read().decode()

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()

    def _post(self, path: str, payload: dict):
        request = urllib.request.Request(self.base + path, data=json.dumps(payload).encode(),
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=wh.limit(10)) as reply:
            reply.read()


def assert_only_probed(test, requests: List[dict], package="/packages/full.7z"):
    """Fails unless `requests` (the stand-in's log) only read `package`'s catalogue (one
    HEAD and a few byte ranges; the download takes the size that HEAD told): an archive on
    disk was found complete, and it is that package's."""
    test.assertEqual({r["path"] for r in requests}, {package}, requests)
    whole = [r for r in requests if r["method"] == "GET" and not r["range"]]
    test.assertEqual(whole, [], requests)
    test.assertEqual(len([r for r in requests if r["method"] == "HEAD"]), 1, requests)
    ranged = sum(r["bytes_sent"] for r in requests if r["status"] == 206)
    test.assertLess(ranged, 256 << 10, requests)


# --- the launcher ---------------------------------------------------------------------------

def winmsg(*args, timeout=20):
    """winmsg with `args`; `timeout` seconds at the run's pace."""
    return subprocess.run([wh.WINE64, WINMSG, *args], capture_output=True, text=True,
                          timeout=wh.limit(timeout), env=wh.wine_env())


def winmsg_wait(window_class: str, seconds: float = 20) -> bool:
    """Whether a window of `window_class` exists within `seconds` (at the run's pace)."""
    ms = str(int(wh.limit(seconds) * 1000))
    return winmsg("wait", window_class, ms, timeout=seconds * 2).returncode == 0


def window_info(window_class: str):
    """x, y, width, height, style, exstyle, visible of a window of `window_class`."""
    out = winmsg("info", window_class)
    if out.returncode != 0:
        return None
    x, y, w, h, style, exstyle, visible = out.stdout.split()
    return int(x), int(y), int(w), int(h), int(style, 16), int(exstyle, 16), visible == "1"


def wait_for_hidden(window_class: str, timeout: float = 20) -> None:
    """Waits until the window of `window_class`, which must still exist, is hidden. A window
    hidden from another thread (the download screen once the login window is in front)
    goes when its own thread takes the request, which a loaded machine can delay."""
    deadline = time.monotonic() + wh.limit(timeout)
    while (info := window_info(window_class)) is None or info[6]:
        if info is None:
            raise AssertionError(f"no window of class {window_class}: it was to be hidden, "
                                 "not gone")
        if time.monotonic() > deadline:
            raise AssertionError(f"the window of class {window_class} still shows after "
                                 f"{wh.limit_text(timeout)}")
        time.sleep(0.1)


class Launcher:
    """One launcher process and its debugger output."""

    def __init__(self, exe: str = "", game_actions: str = "", game_env: Optional[dict] = None,
                 cwd: Optional[str] = None, args: tuple = ()):
        env = wh.wine_env()
        # The game inherits the launcher's environment.
        if game_actions:
            env["MARVANE_GAME_ACTIONS"] = game_actions
        env.update(game_env or {})
        # More of Wine's channels for a look into a failure, e.g. "+seh,+loaddll".
        extra = os.environ.get("LAUNCHER_TEST_WINEDEBUG", "")
        self.process = wh.start_windows_program(
            exe or LAUNCHER, *args, env=env, winedebug="warn+debugstr" + ("," + extra if extra else ""),
            cwd=cwd)

    def lines(self) -> List[bytes]:
        return self.process.debug_lines()

    def wait_for(self, predicate: Callable[[List[bytes]], bool], what: str,
                 timeout: float = 60) -> List[bytes]:
        """Waits until `predicate` holds for the debugger lines so far, `timeout` seconds at
        the run's pace."""
        deadline = time.monotonic() + wh.limit(timeout)
        while True:
            lines = self.lines()
            if predicate(lines):
                return lines
            if self.process.poll() is not None:
                # Without a line of its own, Wine's words say why it ended.
                said = tail(lines) or self.process.stderr_bytes()[-2000:].decode("gbk", "replace")
                raise AssertionError(f"the launcher ended (code {self.process.returncode}) "
                                     f"before {what}: {said}")
            if time.monotonic() > deadline:
                raise AssertionError(f"no {what} within {wh.limit_text(timeout)}: "
                                     f"{tail(lines)}")
            time.sleep(0.1)

    def wait_for_line(self, line: bytes, timeout: float = 60, count: int = 1) -> List[bytes]:
        return self.wait_for(lambda lines: lines.count(line) >= count, repr(line), timeout)

    def wait_for_prefix(self, prefix_bytes: bytes, timeout: float = 60) -> List[bytes]:
        return self.wait_for(lambda lines: any(l.startswith(prefix_bytes) for l in lines),
                             repr(prefix_bytes) + "...", timeout)

    def wait_for_login(self, timeout: float = 120) -> List[bytes]:
        """Waits for the login window, which ends every road that installs nothing more,
        to be shown; the debugger lines up to then."""
        deadline = time.monotonic() + wh.limit(timeout)
        self.wait_for_prefix(b"LoginWindow, mLoadUrl=", timeout)
        # That line comes before the window is made (an emulated launcher can take seconds
        # from one to the other): what follows may ask the window itself.
        while True:
            info = window_info(LOGIN_CLASS)
            if info is not None and info[6]:
                return self.lines()
            if self.process.poll() is not None:
                raise AssertionError(f"the launcher ended (code {self.process.returncode}) "
                                     f"before its login window showed: {tail(self.lines())}")
            if time.monotonic() > deadline:
                raise AssertionError(f"no login window shown within {wh.limit_text(timeout)}: "
                                     f"{tail(self.lines())}")
            time.sleep(0.1)

    def close(self, timeout: float = 30) -> int:
        """Sends the close message to the (possibly hidden) main window; the exit code."""
        winmsg("close", MAIN_CLASS)
        return self.finish(timeout)

    def finish(self, timeout: float = 30) -> int:
        try:
            code = self.process.wait(timeout=wh.limit(timeout))
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the launcher did not end within {wh.limit_text(timeout)}: "
                                 f"{tail(self.lines())}") from None
        deadline = time.monotonic() + wh.limit(timeout)
        while window_info(MAIN_CLASS) is not None and time.monotonic() < deadline:
            time.sleep(0.1)
        return code

    def kill(self):
        kill_windows_program(self.process)


class LauncherTestCase(unittest.TestCase):
    """A test of the real launcher: the stand-in platforms and launchers it starts are
    ended after it. Subclasses set `packages`, the folder the stand-ins serve."""

    packages: Path = Path()

    def setUp(self):
        self.stand_ins = []
        self.launchers = []

    def tearDown(self):
        for launcher in self.launchers:
            launcher.kill()
        self.stop_stand_ins()

    def stop_stand_ins(self):
        for stand_in in self.stand_ins:
            stand_in.stop()
        self.stand_ins = []

    def stand_in(self, version=None, allow_update="1", **config):
        stand_in = StandIn(self.packages, version or GAME_VERSION, allow_update, config or None)
        self.stand_ins.append(stand_in)
        return stand_in

    def launch(self, *args):
        launcher = Launcher(args=args)
        self.launchers.append(launcher)
        return launcher


class SmallDisk:
    """A memory-backed file system of `size` bytes mounted on `folder` (needs root)."""

    def __init__(self, folder: Path, size: int):
        self.folder = folder
        folder.mkdir(parents=True, exist_ok=True)
        out = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs",
                              str(folder)], capture_output=True, text=True)
        if out.returncode != 0:
            raise AssertionError(f"cannot mount a small disk on {folder} (needs root): "
                                 f"{out.stderr.strip()}")

    def resize(self, size: int):
        subprocess.run(["mount", "-o", f"remount,size={size}", str(self.folder)], check=True)

    def remove(self):
        subprocess.run(["umount", "-l", str(self.folder)], capture_output=True)


def kill_every_program():
    """Ends every Windows program of the session at once, as a power cut would end them,
    then starts the session's persistent Wine server again, and the prefix's own services
    with a program that does nothing: a program started right after a kill can otherwise
    find them not yet up (no drives, or no window of its own: "create failed", seen with
    emulated 32-bit Wine)."""
    env = wh.wine_env()
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([wh.WINESERVER, "-k"], env=env, **quiet)
    subprocess.run([wh.WINESERVER, "-w"], env=env, timeout=wh.limit(30), **quiet)
    subprocess.run([wh.WINESERVER, "-p"], env=env, check=True, **quiet)
    subprocess.run([wh.WINE64, "cmd", "/c", "exit"], env=env, timeout=wh.limit(120), **quiet)


def kill_windows_program(process: subprocess.Popen):
    """Ends a program started by wh.start_windows_program, if it still runs."""
    if process.poll() is not None:
        return
    process.kill()
    process.wait()
    # A 32-bit program under 64-bit Wine runs in a process of its own that Wine's
    # start.exe started, and only start.exe was ended above: end the program too.
    subprocess.run([wh.WINE64, "taskkill", "/F", "/IM", Path(process.args[1]).name],
                   env=wh.wine_env(), stdin=subprocess.DEVNULL, capture_output=True,
                   timeout=wh.limit(30))


def processes_running(marker: str) -> List[int]:
    """Linux processes whose command line contains `marker`. Wine shows a Windows program
    under its Windows path (Z:\\tmp\\...), so a unique folder or file name is the safe
    marker."""
    # This process and the ones that started it (a script given the launcher's path, as
    # tests/wine/run_i686.sh is) carry the marker too, and are not the launcher's.
    ours = set()
    pid = os.getpid()
    while pid > 1:
        ours.add(pid)
        try:
            pid = int((Path("/proc") / str(pid) / "stat").read_text().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            break
    # Test runs side by side (the 32-bit ones beside the 64-bit ones) each have a Wine
    # prefix of their own: only this prefix's programs are this run's. Every program of it
    # was started with WINEPREFIX set (wh.wine_env), and what a program starts inherits it;
    # a process without it is another run's script (tests/wine/run_i686.sh carries the
    # launcher's path on its command line).
    own_prefix = b"WINEPREFIX=" + wh.wine_prefix().encode()
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit() or int(entry.name) in ours:
            continue
        try:
            if marker.encode() not in (entry / "cmdline").read_bytes():
                continue
            environ = (entry / "environ").read_bytes().split(b"\0")
        except OSError:
            continue  # ended meanwhile
        if own_prefix in environ:
            found.append(int(entry.name))
    return found


def assert_no_process_left(test, marker: str, timeout: float = 60):
    """Fails unless every process whose command line holds `marker` ends within `timeout`
    (an emulated 32-bit Wine process can take seconds to tear down after its parent saw
    the exit code), at the run's pace; names the ones left with their command lines."""
    deadline = time.monotonic() + wh.limit(timeout)
    while True:
        left = processes_running(marker)
        if not left:
            return
        if time.monotonic() > deadline:
            described = []
            for pid in left:
                try:
                    cmdline = (Path("/proc") / str(pid) / "cmdline").read_bytes()
                except OSError:
                    continue
                words = cmdline.replace(b"\0", b" ").decode(errors="replace")
                described.append(f"{pid}: {words}")
            if described:
                test.fail(f"processes left {wh.limit_text(timeout)} after the launcher ended: "
                          f"{described}")
            return
        time.sleep(0.2)


def linux_path(windows_path: str) -> Path:
    """The Linux file behind a path on drive C: of the prefix."""
    if not windows_path[:3].upper() == "C:\\":
        raise AssertionError(f"not a path on drive C: {windows_path}")
    return prefix() / "drive_c" / windows_path[3:].replace("\\", "/")


def windows_path(linux_path: str) -> str:
    """The path a Windows program sees for a Linux file (through drive Z:)."""
    return "Z:" + os.path.abspath(linux_path).replace("/", "\\")


def tail(lines: List[bytes], count: int = 25) -> str:
    return "\n".join(l.decode("gbk", "replace") for l in lines[-count:])


def assert_in_order(test, lines: List[bytes], expected: List[bytes]):
    """`expected` appears in `lines` in this order (other lines may come between)."""
    position = 0
    for want in expected:
        try:
            position = lines.index(want, position) + 1
        except ValueError:
            test.fail(f"missing, or out of order: {want.decode('gbk', 'replace')!r}\n"
                      f"lines:\n{tail(lines, 80)}")


def shortcut_target(path: Path) -> str:
    """The local target path a shell link file holds (its LinkInfo's local base path and
    common path suffix), as the shell resolves it."""
    data = path.read_bytes()
    if len(data) < 0x4C or struct.unpack_from("<I", data, 0)[0] != 0x4C:
        raise AssertionError(f"{path} is not a shell link")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    offset = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    if not flags & 0x2:  # HasLinkInfo
        raise AssertionError(f"{path} holds no link information")
    (_size, _header, info_flags, _volume, base_offset, _network,
     suffix_offset) = struct.unpack_from("<7I", data, offset)
    if not info_flags & 0x1:  # VolumeIDAndLocalBasePath
        raise AssertionError(f"{path} holds no local path")

    def c_string(start):
        end = data.index(b"\0", start)
        return data[start:end].decode("gbk")

    return c_string(offset + base_offset) + c_string(offset + suffix_offset)


def shortcut_working_folder(path: Path) -> str:
    """The "Start in" folder a shell link file holds, or "" when it names none."""
    data = path.read_bytes()
    flags = struct.unpack_from("<I", data, 0x14)[0]
    offset = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    if flags & 0x2:  # HasLinkInfo
        offset += struct.unpack_from("<I", data, offset)[0]
    unicode = bool(flags & 0x80)
    # The string data comes in this order, each present when its flag is set: name,
    # relative path, working folder.
    for flag in (0x4, 0x8, 0x10):
        if not flags & flag:
            continue
        count = struct.unpack_from("<H", data, offset)[0]
        size = count * (2 if unicode else 1)
        text = data[offset + 2:offset + 2 + size]
        offset += 2 + size
        if flag == 0x10:
            # Some writers count the closing NUL too.
            return text.decode("utf-16-le" if unicode else "gbk").rstrip("\0")
    return ""
