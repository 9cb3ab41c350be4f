"""Drives Windows programs under 64-bit Wine for tests.

A Wine session is one X display plus one persistent wineserver for a batch of tests: starting
a Windows process then costs a fraction of a second instead of a Wine start-up, and every
window lands on a display the tests can screenshot and search. Either
scripts/with-wine-session.sh provides it (DISPLAY and WINEPREFIX in the environment) or a
`WineSession` makes one inside the test process. Programs run in the project's prefix
(scripts/wine-prefix.sh) in the Chinese locale (ANSI code page 936).

Debugger output is read from Wine's own trace: with WINEDEBUG=warn+debugstr each
OutputDebugStringA call appears on the program's stderr as

    0024:warn:debugstr:OutputDebugStringA "hello \\xd6\\xd0\\n"

and `parse_debug_strings` turns those lines back into the exact bytes the program passed.

    with WineSession() as wine:
        result = wine.run(["app.exe", "--flag"], timeout=30)
        assert result.returncode == 0 and result.debug_strings == [b"started"]
"""

import contextlib
import fcntl
import os
import re
import select
import shutil
import subprocess
import tempfile
import time
from pathlib import Path
from typing import Callable, Dict, List, NamedTuple, Optional, Sequence, Tuple, Union

WINE64 = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
REPO_ROOT = Path(__file__).resolve().parents[2]
WINE_PREFIX_SCRIPT = REPO_ROOT / "scripts" / "wine-prefix.sh"

DLL_OVERRIDES = "mscoree,mshtml=;winemenubuilder.exe=d"
CHINESE_LOCALE = "zh_CN.UTF-8"
SCREEN = "1280x1024x24"
# ImageMagick proper: /usr/local/bin may hold a stand-in `convert`.
CONVERT = "/usr/bin/convert"
IMPORT = "/usr/bin/import"

# --- debugger output ----------------------------------------------------------------------

_DEBUGSTR_MARKER = b":warn:debugstr:OutputDebugStringA \""
_SIMPLE_ESCAPES = {
    ord("n"): b"\n",
    ord("r"): b"\r",
    ord("t"): b"\t",
    ord('"'): b'"',
    ord("\\"): b"\\",
}


def _unescape_wine_string(text: bytes, start: int) -> bytes:
    """Decodes the C-escaped string that begins after the opening quote at `start`.

    Wine escapes \\n, \\r, \\t, \\" and \\\\, writes other bytes below 0x20 or from 0x7f up
    as \\xNN and stops at the closing quote (followed by "..." when it cut a long string; the
    bytes it kept are returned).
    """
    out = bytearray()
    i = start
    while i < len(text):
        c = text[i]
        if c == ord('"'):
            return bytes(out)
        if c != ord("\\"):
            out.append(c)
            i += 1
            continue
        esc = text[i + 1] if i + 1 < len(text) else None
        if esc in _SIMPLE_ESCAPES:
            out += _SIMPLE_ESCAPES[esc]
            i += 2
        elif esc == ord("x") and re.fullmatch(rb"[0-9a-fA-F]{2}", text[i + 2:i + 4]):
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        else:
            raise ValueError(f"unknown escape in Wine debug string: {text[i:i + 4]!r}")
    raise ValueError(f"unterminated Wine debug string: {text[start - 1:]!r}")


def parse_debug_strings(stderr: Union[bytes, str]) -> List[bytes]:
    """Returns, in order, the byte strings the program passed to OutputDebugStringA.

    `stderr` is the output of a program run with WINEDEBUG=warn+debugstr; other lines are
    ignored. Wine cuts strings longer than about 300 characters: keep messages that tests
    compare short.
    """
    if isinstance(stderr, str):
        stderr = stderr.encode("latin-1")
    strings = []
    for line in stderr.splitlines():
        pos = line.find(_DEBUGSTR_MARKER)
        if pos >= 0:
            strings.append(_unescape_wine_string(line, pos + len(_DEBUGSTR_MARKER)))
    return strings


# --- running programs ---------------------------------------------------------------------

def wine_prefix() -> str:
    """The session's prefix: $WINEPREFIX, else the project's (created on first use)."""
    if os.environ.get("WINEPREFIX"):
        return os.environ["WINEPREFIX"]
    out = subprocess.run([str(WINE_PREFIX_SCRIPT)], check=True, stdout=subprocess.PIPE)
    return out.stdout.decode().strip().splitlines()[-1]


def wine_env(winedebug: str = "-all", prefix: Optional[str] = None,
             display: Optional[str] = None) -> Dict[str, str]:
    """The environment Windows programs run with (DISPLAY and prefix default to the
    current session's)."""
    env = dict(os.environ)
    env.update(WINEPREFIX=prefix or wine_prefix(), WINEDEBUG=winedebug,
               WINEDLLOVERRIDES=DLL_OVERRIDES, LC_ALL=CHINESE_LOCALE)
    if display:
        env["DISPLAY"] = display
    return env


# --- the machine's pace -------------------------------------------------------------------
#
# Every wait in the Wine tests waits for its event (a window, a debugger line, a file, a
# program's end) and gives up only after a limit. Limits are written for a quiet 2-core
# machine running 64-bit Wine; each is scaled by the pace of the Wine under test, measured
# once per run (scripts/with-wine-session.sh exports it in LAUNCHER_WAIT_SCALE): a loaded
# machine or an emulated 32-bit Wine gets longer limits, and a quick one never shorter ones.

# cmd.exe counting to PACE_COUNT under 64-bit Wine on a quiet machine of the workshop's
# kind (2 cores): measured 1.08-1.16 s; the 32-bit cmd.exe run natively, 1.32-1.44 s.
PACE_COUNT = 400000
PACE_REFERENCE_SECONDS = 1.1
# However slow the machine, a limit is at most this many times the written one.
PACE_CEILING = 20.0


def measure_pace(cmd: str = "cmd.exe", runs: int = 3) -> float:
    """How many times slower than the reference this machine runs `cmd` (the Wine under
    test: "cmd.exe" for 64-bit, "C:\\windows\\syswow64\\cmd.exe" for 32-bit), at least 1.
    The median of `runs` timed counts."""
    times = []
    for _ in range(runs):
        started = time.monotonic()
        subprocess.run([WINE64, cmd, "/c", f"for /l %i in (1,1,{PACE_COUNT}) do @rem"],
                       env=wine_env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=600)
        times.append(time.monotonic() - started)
    median = sorted(times)[len(times) // 2]
    return min(PACE_CEILING, max(1.0, median / PACE_REFERENCE_SECONDS))


_pace: Optional[float] = None


def wait_scale() -> float:
    """The run's pace: LAUNCHER_WAIT_SCALE when set, else measured once in this process."""
    global _pace
    if _pace is None:
        given = os.environ.get("LAUNCHER_WAIT_SCALE")
        _pace = float(given) if given else measure_pace()
        os.environ["LAUNCHER_WAIT_SCALE"] = f"{_pace:.2f}"  # programs started later see it
    return _pace


def limit(seconds: float) -> float:
    """A limit written as `seconds` on a quiet machine, at this run's pace."""
    return seconds * wait_scale()


def limit_text(seconds: float) -> str:
    """How long a wait of `seconds` (written) lasted, for a message that it ran out."""
    return f"{limit(seconds):.0f} s ({seconds:g} s at this run's pace x{wait_scale():.2f})"


class ProgramResult(NamedTuple):
    """What a finished Windows program left behind."""
    returncode: int
    stdout: bytes
    stderr: bytes
    debug_strings: List[bytes]


class WindowsProgram(subprocess.Popen):
    """A running Windows program whose stdout and stderr are kept in temporary files, so a
    chatty program never blocks on a full pipe while the test waits for it."""

    def __init__(self, argv: Sequence[str], env: Dict[str, str], cwd: Optional[str] = None):
        self._stdout_file = tempfile.TemporaryFile()
        self._stderr_file = tempfile.TemporaryFile()
        super().__init__([WINE64, *argv], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                         stdout=self._stdout_file, stderr=self._stderr_file)

    def stdout_bytes(self) -> bytes:
        """Everything the program wrote to stdout so far."""
        return self._read(self._stdout_file)

    def stderr_bytes(self) -> bytes:
        """Everything the program (and Wine's trace) wrote to stderr so far."""
        return self._read(self._stderr_file)

    def debug_lines(self) -> List[bytes]:
        """The OutputDebugStringA strings so far (needs WINEDEBUG=warn+debugstr). A line
        Wine is still writing is left for the next call."""
        written = self.stderr_bytes()
        return parse_debug_strings(written[:written.rfind(b"\n") + 1])

    def finish(self, timeout: float = 60) -> ProgramResult:
        """Waits for the end; kills the program and raises TimeoutExpired after `timeout`
        (at the run's pace)."""
        try:
            self.wait(timeout=limit(timeout))
        except subprocess.TimeoutExpired:
            self.kill()
            self.wait()
            raise
        stderr = self.stderr_bytes()
        return ProgramResult(self.returncode, self.stdout_bytes(), stderr,
                             parse_debug_strings(stderr))

    @staticmethod
    def _read(f) -> bytes:
        # pread: the program writes through the same open file, whose offset a seek
        # would move under it.
        size = os.fstat(f.fileno()).st_size
        return os.pread(f.fileno(), size, 0) if size else b""


def start_windows_program(exe: str, *args: str, winedebug: str = "warn+debugstr",
                          env: Optional[Dict[str, str]] = None,
                          cwd: Optional[str] = None) -> WindowsProgram:
    """Starts a Windows .exe (given as a Linux path) with its debugger output traced."""
    env = dict(env or wine_env())
    env["WINEDEBUG"] = winedebug
    return WindowsProgram([exe, *args], env, cwd)


# --- the registry -------------------------------------------------------------------------

def reg(*args: str, timeout: float = 60) -> subprocess.CompletedProcess:
    """Wine's reg.exe on the session's prefix (output as bytes: it is in the ANSI code
    page)."""
    return subprocess.run([WINE64, "reg", *args], capture_output=True, env=wine_env(),
                          stdin=subprocess.DEVNULL, timeout=limit(timeout))


def reg_dword(key: str, name: str) -> Optional[int]:
    """A REG_DWORD value of the session's prefix, or None when it is not there."""
    out = reg("query", key, "/v", name)
    if out.returncode != 0:
        return None
    match = re.search(rb"REG_DWORD\s+0x([0-9a-fA-F]+)", out.stdout)
    return int(match.group(1), 16) if match else None


@contextlib.contextmanager
def display_dpi(dpi: int):
    """Programs started inside the block see a display scale of `dpi` (Wine reads the
    user's LogPixels when a process starts); the prefix's setting comes back afterwards."""
    key, name = r"HKCU\Control Panel\Desktop", "LogPixels"
    before = reg_dword(key, name)
    if reg("add", key, "/v", name, "/t", "REG_DWORD", "/d", str(dpi), "/f").returncode != 0:
        raise RuntimeError(f"cannot set {name} to {dpi}")
    try:
        yield
    finally:
        if before is None:
            reg("delete", key, "/v", name, "/f")
        else:
            reg("add", key, "/v", name, "/t", "REG_DWORD", "/d", str(before), "/f")


# --- the display --------------------------------------------------------------------------

def _display_env(display: Optional[str]) -> Dict[str, str]:
    env = dict(os.environ)
    if display:
        env["DISPLAY"] = display
    if "DISPLAY" not in env:
        raise RuntimeError("no X display: run inside a Wine session")
    env["LC_ALL"] = "C.UTF-8"  # X tools compare and print window titles as UTF-8
    return env


def find_window(title: str, display: Optional[str] = None, timeout: float = 0) -> Optional[int]:
    """The X window id of a visible window titled exactly `title`, waiting up to `timeout`
    seconds (at the run's pace) for it to appear; None if it does not."""
    deadline = time.monotonic() + limit(timeout)
    while True:
        window = _find_window_now(title, _display_env(display))
        if window is not None or time.monotonic() >= deadline:
            return window
        time.sleep(0.2)


def wait_for_x_window(title: str, timeout: float = 10,
                      display: Optional[str] = None) -> Optional[int]:
    """`find_window` with a default wait of 10 seconds."""
    return find_window(title, display, timeout)


def _find_window_now(title: str, env: Dict[str, str]) -> Optional[int]:
    # `xdotool search --name` matches WM_NAME, where Wine writes '?' for each Chinese
    # character; the full title is in _NET_WM_NAME, which getwindowname reads. So list the
    # visible named windows and compare their full titles.
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    for window in found.stdout.split():
        name = subprocess.run(["xdotool", "getwindowname", window], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if name.returncode == 0 and name.stdout.rstrip(b"\n") == title.encode("utf-8"):
            return int(window)
    return None


def press_key_in_window(title: str, key: str, display: Optional[str] = None) -> None:
    """Gives the window titled `title` the keyboard focus and presses `key` (an X keysym
    name such as "Return" or "Escape") as a real key press. Waits up to 10 seconds for
    the window to be mapped: Wine shows it on X a moment after the program sees it."""
    window = find_window(title, display, 10)
    if window is None:
        raise LookupError(f"no window titled {title!r}")
    env = _display_env(display)
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], env=env, check=True)
    subprocess.run(["xdotool", "key", key], env=env, check=True)


def _xdotool(*args: str) -> None:
    subprocess.run(["xdotool", *args], env=_display_env(None), check=True, timeout=limit(30))


def focus_window(title: str) -> None:
    """Gives the X keyboard focus to the window titled `title` (there is no window manager
    to do it on a click), waiting up to 10 seconds for it to be mapped."""
    window = find_window(title, None, 10)
    if window is None:
        raise LookupError(f"no window titled {title!r}")
    _xdotool("windowfocus", "--sync", str(window))


def click(point: Tuple[int, int]) -> None:
    """A left click at a screen point, as the player's mouse makes it."""
    _xdotool("mousemove", "--sync", str(point[0]), str(point[1]))
    _xdotool("click", "1")


def drag(start: Tuple[int, int], end: Tuple[int, int]) -> None:
    """Presses the left button at `start`, moves to `end` in a few steps and lets go."""
    _xdotool("mousemove", "--sync", str(start[0]), str(start[1]))
    _xdotool("mousedown", "1")
    for i in range(1, 5):
        x = start[0] + (end[0] - start[0]) * i // 4
        y = start[1] + (end[1] - start[1]) * i // 4
        _xdotool("mousemove", "--sync", str(x), str(y))
    _xdotool("mouseup", "1")


def key(name: str) -> None:
    """One key (an xdotool key name such as "a", "Escape" or "alt+F4") to the window that
    has the keyboard."""
    _xdotool("key", name)


def screen_size(display: Optional[str] = None) -> Tuple[int, int]:
    """Width and height of the display in pixels."""
    out = subprocess.run(["xdotool", "getdisplaygeometry"], env=_display_env(display),
                         check=True, stdout=subprocess.PIPE)
    width, height = out.stdout.split()
    return int(width), int(height)


def set_root_colour(colour: str, display: Optional[str] = None) -> None:
    """Paints the display's background (e.g. "#2080c0"), to tell transparent pixels apart."""
    subprocess.run(["xsetroot", "-solid", colour], env=_display_env(display), check=True)


class Screenshot:
    """Pixels of a screenshot, row by row, 8-bit RGB."""

    def __init__(self, path: Path, width: int, height: int, rgb: bytes):
        self.path = path
        self.width = width
        self.height = height
        self._rgb = rgb

    def pixel(self, x: int, y: int) -> Tuple[int, int, int]:
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"({x}, {y}) outside {self.width}x{self.height}")
        i = 3 * (y * self.width + x)
        return self._rgb[i], self._rgb[i + 1], self._rgb[i + 2]


def screenshot(path: Union[str, Path], region: Optional[Tuple[int, int, int, int]] = None,
               display: Optional[str] = None) -> Screenshot:
    """Saves the display, or the (x, y, width, height) part of it, to `path` (PNG for a .png
    path) and returns its pixels."""
    path = Path(path)
    # A test run on its own may be the first to keep a picture there.
    path.parent.mkdir(parents=True, exist_ok=True)
    env = _display_env(display)
    crop = []
    if region:
        x, y, width, height = region
        crop = ["-crop", f"{width}x{height}+{x}+{y}", "+repage"]
    subprocess.run([IMPORT, "-window", "root", *crop, str(path)], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    ppm = subprocess.run([CONVERT, str(path), "-depth", "8", "ppm:-"], env=env, check=True,
                         stdout=subprocess.PIPE).stdout
    return _parse_ppm(path, ppm)


Region = Tuple[int, int, int, int]  # x, y, width, height


def screenshot_when(path: Union[str, Path], region: Union[Region, Callable[[], Region]],
                    ready: Callable[[Screenshot], bool], timeout: float = 20) -> Screenshot:
    """Takes screenshots of `region` until `ready` holds for one (what a window presents
    reaches the screen a little later), and returns it; the last one after `timeout`
    seconds (at the run's pace), for the caller's assertions to describe. A callable
    `region` is asked again before each screenshot, for a window that may still move."""
    deadline = time.monotonic() + limit(timeout)
    while True:
        shot = screenshot(path, region() if callable(region) else region)
        if ready(shot) or time.monotonic() > deadline:
            return shot
        time.sleep(0.1)


def _parse_ppm(path: Path, ppm: bytes) -> Screenshot:
    """Reads a binary PPM (P6, maxval 255) as ImageMagick writes it."""
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
    if not header:
        raise ValueError("not an 8-bit binary PPM")
    width, height = int(header.group(1)), int(header.group(2))
    rgb = ppm[header.end():header.end() + 3 * width * height]
    return Screenshot(path, width, height, rgb)


# --- a session made by the test process ---------------------------------------------------

class WineSession:
    """One Xvfb display and one persistent wineserver, for a batch of tests.

    Use as a context manager (or call start/stop). While it runs it holds the prefix's
    session lock, which scripts/wine-run.sh also takes when it starts its own display, so
    neither ends the other's programs. Teardown stops Wine before Xvfb: Wine's helper
    processes can hang once their display is gone.
    """

    def __init__(self, prefix: Optional[str] = None):
        self._requested_prefix = prefix
        self.prefix: Optional[str] = None
        self.display: Optional[str] = None
        self._xvfb: Optional[subprocess.Popen] = None
        self._lock_fd: Optional[int] = None
        self._wineserver_started = False

    def __enter__(self) -> "WineSession":
        self.start()
        return self

    def __exit__(self, *exc) -> None:
        self.stop()

    def start(self) -> None:
        try:
            self.prefix = self._requested_prefix or wine_prefix()
            self._lock_session()
            self._start_xvfb()
            # The server outlives this call: it must not hold the caller's output pipes (a
            # test runner reading them would wait for it).
            subprocess.run([WINESERVER, "-p"], env=self.env(), check=True,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            self._wineserver_started = True
        except BaseException:
            self.stop()
            raise

    def stop(self) -> None:
        if self._wineserver_started:
            env = self.env()
            subprocess.run([WINESERVER, "-k"], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            try:
                subprocess.run([WINESERVER, "-w"], env=env, timeout=30,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            except subprocess.TimeoutExpired:
                pass
            self._wineserver_started = False
        if self._xvfb is not None:
            self._xvfb.terminate()
            try:
                self._xvfb.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._xvfb.kill()
                self._xvfb.wait()
            self._xvfb = None
            self.display = None
        if self._lock_fd is not None:
            os.close(self._lock_fd)  # releases the lock
            self._lock_fd = None

    def env(self, winedebug: str = "-all") -> Dict[str, str]:
        """The environment Windows programs of this session run with."""
        return wine_env(winedebug, self.prefix, self.display)

    def start_program(self, argv: Sequence[str], winedebug: str = "warn+debugstr",
                      cwd: Optional[str] = None) -> WindowsProgram:
        """Starts argv[0] (a Windows .exe, as a Linux path) with its debugger output traced."""
        return start_windows_program(*argv, winedebug=winedebug, env=self.env(), cwd=cwd)

    def run(self, argv: Sequence[str], timeout: float = 60, **kwargs) -> ProgramResult:
        """Runs a Windows program to its end (arguments as for `start_program`)."""
        return self.start_program(argv, **kwargs).finish(timeout)

    def screenshot(self, path: Union[str, Path],
                   region: Optional[Tuple[int, int, int, int]] = None) -> Screenshot:
        return screenshot(path, region, self.display)

    def find_window(self, title: str, timeout: float = 10) -> Optional[int]:
        return find_window(title, self.display, timeout)

    def press_key_in_window(self, title: str, key: str) -> None:
        press_key_in_window(title, key, self.display)

    def _lock_session(self) -> None:
        self._lock_fd = os.open(self.prefix + ".session.lock", os.O_WRONLY | os.O_CREAT, 0o644)
        fcntl.flock(self._lock_fd, fcntl.LOCK_EX)

    def _start_xvfb(self) -> None:
        # Xvfb picks a free display itself and writes its number once it accepts clients.
        if shutil.which("Xvfb") is None:
            raise RuntimeError("Xvfb is not installed (scripts/install-packages.sh)")
        # -noreset: otherwise the server resets whenever its last client leaves, and with it
        # state the tests set, such as the root window's colour.
        read_fd, write_fd = os.pipe()
        try:
            self._xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", SCREEN, "-nolisten", "tcp",
                 "-noreset"],
                pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
            os.close(write_fd)
            write_fd = -1
            number = _read_line(read_fd, timeout=20).strip()
        finally:
            for fd in (read_fd, write_fd):
                if fd >= 0:
                    os.close(fd)
        if not number.isdigit():
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode()


def _read_line(fd: int, timeout: float) -> bytes:
    """Reads up to a newline, end of file or the timeout, whichever comes first."""
    data = b""
    deadline = time.monotonic() + timeout
    while not data.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([fd], [], [], remaining)[0]:
            break
        chunk = os.read(fd, 64)
        if not chunk:
            break
        data += chunk
    return data
