"""The real launcher executable under Wine, driven from outside as a player or the
system would: one copy per machine, the window it shows, the ways it closes, and the
failure box of a window without a skin or with a damaged skin package.

Needs: LAUNCHER_EXE, SKIN_FAILURE_PROBE, WINMSG_EXE, SKIN_PACKAGE (set by CTest), a Wine session
(scripts/with-wine-session.sh provides DISPLAY and WINEPREFIX), ARTIFACT_DIR for
screenshots.
"""
import os
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

import launch_support as ls
import wine_harness as wh
from launch_support import winmsg

LAUNCHER = os.environ.get("LAUNCHER_EXE", "")
PROBE = os.environ.get("SKIN_FAILURE_PROBE", "")
WINMSG = os.environ.get("WINMSG_EXE", "")
SKIN_PACKAGE = os.environ.get("SKIN_PACKAGE", "")
ARTIFACTS = os.environ.get("ARTIFACT_DIR", "/tmp")

MAIN_CLASS = "QuavGameLauncherBrisol"
BOX_TITLE = "Pevrin"
BOX_TEXT = "加载资源文件失败"
ALREADY_RUNNING = "微端正在运行".encode("gbk")
CLOSE_LINE = b"QuavGameLauncherBrisol OnClose!!!"
WS_THICKFRAME = 0x00040000
WS_MAXIMIZEBOX = 0x00010000
WS_EX_LAYERED = 0x00080000


def setUpModule():
    missing = [name for name, value in (("LAUNCHER_EXE", LAUNCHER), ("WINMSG_EXE", WINMSG),
                                        ("SKIN_FAILURE_PROBE", PROBE)) if not value]
    if missing:
        raise AssertionError("needs " + ", ".join(missing) + " (run through CTest)")
    # A wineserver started on demand by a captured command would inherit its pipes and
    # keep them open after the command ends; a persistent one is there before anything.
    # Its own output goes nowhere for the same reason. Exit code 2: already running.
    subprocess.run([wh.WINESERVER, "-p"], env=wh.wine_env(), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def build_planted_dll(exe: Path, out: Path, control: bool = False) -> Path:
    """tools/planted_dll built for the architecture of `exe` (its PE machine): the DLL, or
    with `control` a program that loads winhttp.dll by its name, as a program does that
    leaves the system's search as it is."""
    data = exe.read_bytes()
    pe = int.from_bytes(data[0x3C:0x40], "little")
    machine = int.from_bytes(data[pe + 4:pe + 6], "little")
    triple = {0x14C: "i686-w64-mingw32", 0x8664: "x86_64-w64-mingw32"}[machine]
    source = Path(__file__).resolve().parents[2] / "tools" / "planted_dll" / "planted_dll.c"
    if control:
        program = out.with_suffix(".c")
        program.write_text("#include <windows.h>\n"
                           "int main(void) { return LoadLibraryW(L\"winhttp.dll\") ? 0 : 1; }\n")
        command = [f"{triple}-gcc-posix", "-O2", "-s", str(program), "-o", str(out)]
    else:
        command = [f"{triple}-gcc-posix", "-O2", "-s", "-shared", str(source), "-o", str(out)]
    subprocess.run(command, check=True, capture_output=True)
    return out


def window_info():
    """x, y, width, height, style, exstyle, visible of the main window, or None."""
    return ls.window_info(MAIN_CLASS)


BROWSER_EMULATION = (r"HKCU\Software\Microsoft\Internet Explorer\Main\FeatureControl"
                     r"\FEATURE_BROWSER_EMULATION")


class Launcher:
    """One launcher process with its debugger output."""

    def __init__(self, exe: str = "", *args: str):
        self.process = wh.start_windows_program(exe or LAUNCHER, *args)

    def wait_for_window(self):
        """Waits until the main window shows: it is centred and restyled between its
        creation and its showing, and the tests read it as shown (an emulated launcher
        can be caught in between)."""
        if not ls.winmsg_wait(MAIN_CLASS):
            raise AssertionError(f"the main window did not appear within {wh.limit_text(20)}")
        deadline = time.monotonic() + wh.limit(40)
        while not ((info := window_info()) and info[6]):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError(f"the main window was never shown ({wh.limit_text(40)}): "
                                     f"{info}")
            time.sleep(0.1)

    def finish(self, timeout=30):
        """Exit code and debugger lines once the process and its window are gone."""
        code = self.process.wait(timeout=wh.limit(timeout))
        # The Wine server may still hold the process's window and mutex a moment after
        # the loader has exited; the next launcher must not find them.
        deadline = time.monotonic() + wh.limit(timeout)
        while window_info() is not None and time.monotonic() < deadline:
            time.sleep(0.1)
        return code, self.process.debug_lines()

    def kill(self):
        ls.kill_windows_program(self.process)


class LauncherTest(unittest.TestCase):
    def setUp(self):
        self.launchers = []
        if ls.API_PORT:
            ls.require_free_port(ls.API_PORT, "these starts find the platform out of reach")
        else:
            self.fail("needs LAUNCHER_API_PORT (run through CTest)")

    def tearDown(self):
        for launcher in self.launchers:
            launcher.kill()

    def start(self, exe: str = ""):
        launcher = Launcher(exe)
        self.launchers.append(launcher)
        launcher.wait_for_window()
        self.assertIsNone(launcher.process.poll(),
                          f"the launcher ended at once: {launcher.process.debug_lines()}")
        return launcher

    def test_second_copy_reports_and_leaves_the_first_alone(self):
        # One copy per machine, whatever file it was started from: the same file, and the
        # desktop shortcut's copy under its own name in the install folder.
        folder = Path(tempfile.mkdtemp(prefix="second-launcher-"))
        self.addCleanup(shutil.rmtree, folder, True)
        renamed = folder / "Marvane_Launcher.exe"
        shutil.copy(LAUNCHER, renamed)
        first = self.start()
        for exe in (LAUNCHER, str(renamed)):
            with self.subTest(exe=exe):
                second = Launcher(exe)
                self.launchers.append(second)
                try:
                    code, lines = second.finish()
                except subprocess.TimeoutExpired:
                    second.kill()
                    self.fail(f"{exe} ran beside the first copy (it did not end)")
                self.assertEqual((code, lines), (0, [ALREADY_RUNNING]),
                                 f"{exe} ran beside the first copy")
                self.assertIsNotNone(window_info(), "the first copy lost its window")
        winmsg("close", MAIN_CLASS)
        code, lines = first.finish()
        self.assertEqual(code, 0)
        self.assertIn(b"Notify", lines)
        self.assertEqual(lines[-1], CLOSE_LINE)

    def test_a_repair_asked_for_while_the_launcher_runs_goes_to_it(self):
        # The Start menu's repair entry opened while the launcher runs: the second start
        # hands the request on and ends; the running launcher says so and stays in front.
        first = self.start()
        second = Launcher(LAUNCHER, "--repair")
        self.launchers.append(second)
        code, lines = second.finish()
        self.assertEqual((code, lines),
                         (0, [ALREADY_RUNNING, b"A repair was asked for: handed to the running "
                                               b"launcher"]))
        said = (b"A repair was asked for while the launcher runs: the game is checked in full "
                b"at the launcher's next check of it")
        deadline = time.monotonic() + wh.limit(30)
        while said not in first.process.debug_lines():
            self.assertLess(time.monotonic(), deadline,
                            f"the running launcher never heard of the repair: "
                            f"{first.process.debug_lines()[-10:]}")
            time.sleep(0.1)
        self.assertTrue(window_info()[6], "the running launcher's window is not shown")
        winmsg("close", MAIN_CLASS)
        self.assertEqual(first.finish()[0], 0)

    def test_dlls_planted_beside_the_launcher_are_never_loaded(self):
        # The launcher's first start is from the player's Downloads folder, where a web page
        # can drop a file named like a system DLL. Windows looks for a DLL that is not one
        # of its known DLLs in the program's folder first; Wine prefers its own, unless
        # told to prefer a native one, which it then looks for the way Windows does.
        # Planted: the DLLs the launcher delay-loads or loads itself. version.dll and
        # shcore.dll are left out here: Wine's own user32 and shlwapi import them (Windows'
        # do not), so Wine would take planted copies for its own sake before the launcher
        # runs; that the launcher imports neither directly is checked on the release
        # executable (tests/release/check_dll_search.py).
        folder = Path(tempfile.mkdtemp(prefix="downloads-"))
        self.addCleanup(shutil.rmtree, folder, True)
        exe = folder / "MarvaneLauncher.exe"
        shutil.copy(LAUNCHER, exe)
        planted = build_planted_dll(exe, folder / "planted.dll")
        names = ("winhttp", "crypt32", "secur32", "bcrypt", "mswsock", "iphlpapi")
        for name in names:
            shutil.copy(planted, folder / f"{name}.dll")
        env = wh.wine_env()
        env["WINEDLLOVERRIDES"] = env["WINEDLLOVERRIDES"] + ";" + ",".join(names) + "=n,b"
        launcher = Launcher.__new__(Launcher)
        launcher.process = wh.start_windows_program(str(exe), env=env)
        self.launchers.append(launcher)
        launcher.wait_for_window()
        # The first package query (no platform answers here) has looked up the player's
        # proxy (winhttp) and made its request through curl (bcrypt, secur32, iphlpapi).
        deadline = time.monotonic() + wh.limit(60)
        while not any(l.startswith(b"Package query failed 1 time(s)")
                      for l in launcher.process.debug_lines()):
            # A launcher that took one fails at its first call into it.
            self.assertEqual(sorted(p.name for p in folder.glob("*.loaded")), [],
                             "DLLs planted beside the launcher were loaded")
            self.assertIsNone(launcher.process.poll(), "the launcher ended")
            self.assertLess(time.monotonic(), deadline,
                            f"no failed query within {wh.limit_text(60)}: {launcher.process.debug_lines()[-5:]}")
            time.sleep(0.1)
        winmsg("close", MAIN_CLASS)
        self.assertEqual(launcher.finish()[0], 0)
        loaded = sorted(p.name for p in folder.glob("*.loaded"))
        self.assertEqual(loaded, [], "DLLs planted beside the launcher were loaded")
        # The check would see a launcher that took one: a program of the same kind that
        # loads winhttp.dll by its name, the search left as it is, run from that folder,
        # takes the planted one.
        control = build_planted_dll(exe, folder / "control.exe", control=True)
        wh.start_windows_program(str(control), env=env).wait(timeout=wh.limit(60))
        self.assertTrue((folder / "winhttp.dll.loaded").exists(),
                        "the planted winhttp.dll was not loaded even by a plain search")

    def test_start_up_opts_every_name_of_the_launcher_into_the_modern_document_mode(self):
        # A download the browser renamed: its own name as well as the launcher's two.
        folder = Path(tempfile.mkdtemp(prefix="renamed-launcher-"))
        self.addCleanup(shutil.rmtree, folder, True)
        renamed = folder / "MarvaneLauncher (2).exe"
        shutil.copy(LAUNCHER, renamed)
        wh.reg("delete", BROWSER_EMULATION, "/f")
        wh.reg("add", BROWSER_EMULATION, "/v", "other.exe", "/t", "REG_DWORD", "/d", "8000", "/f")
        launcher = self.start(str(renamed))
        winmsg("close", MAIN_CLASS)
        self.assertEqual(launcher.finish()[0], 0)
        for name in ("MarvaneLauncher.exe", "Marvane_Launcher.exe", renamed.name):
            self.assertEqual(wh.reg_dword(BROWSER_EMULATION, name), 11001, name)
        self.assertEqual(wh.reg_dword(BROWSER_EMULATION, "other.exe"), 8000,
                         "another program's value was touched")

    def test_the_manifest_asks_for_per_monitor_dpi_awareness_and_long_paths(self):
        # What Windows reads, not what Wine accepts: the manifest carried by the executable.
        import xml.etree.ElementTree as ET
        data = Path(LAUNCHER).read_bytes()
        start = data.find(b"<?xml")
        end = data.find(b"</assembly>", start)
        self.assertTrue(start >= 0 and end > start, "no manifest in the executable")
        root = ET.fromstring(data[start:end + len(b"</assembly>")])
        ns = {"v3": "urn:schemas-microsoft-com:asm.v3",
              "ws2005": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
              "ws2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings"}
        settings = root.find("v3:application/v3:windowsSettings", ns)
        self.assertIsNotNone(settings, "no windowsSettings")
        self.assertEqual(settings.findtext("ws2005:dpiAware", None, ns), "true/pm")
        self.assertEqual(settings.findtext("ws2016:dpiAwareness", None, ns),
                         "PerMonitorV2, PerMonitor")
        # Where Windows allows it, paths past 260 characters without the extended form.
        self.assertEqual(settings.findtext("ws2016:longPathAware", None, ns), "true")
        level = root.find("v3:trustInfo/v3:security/v3:requestedPrivileges/"
                          "v3:requestedExecutionLevel", ns)
        self.assertEqual(level.get("level"), "asInvoker")

    def test_at_150_percent_the_download_screen_is_drawn_at_its_scaled_size(self):
        wh.set_root_colour("#2080c0")
        root = (0x20, 0x80, 0xC0)
        with wh.display_dpi(144):
            launcher = self.start()
        x, y, width, height, _, exstyle, visible = window_info()
        self.assertEqual((width, height), (1200, 600))
        self.assertTrue(exstyle & WS_EX_LAYERED)
        screen_w, screen_h = wh.screen_size()
        self.assertEqual((x, y), ((screen_w - 1200) // 2, (screen_h - 600) // 2))
        os.makedirs(ARTIFACTS, exist_ok=True)
        shot = wh.screenshot_when(os.path.join(ARTIFACTS, "download_screen_144dpi.png"),
                                  (x, y, width, height), lambda s: s.pixel(600, 300) != root)
        # The whole scaled picture: the rounded corner still transparent, the scene drawn,
        # both Facebook-blue buttons where the 800 x 400 skin has them, times 1.5.
        self.assertEqual(shot.pixel(0, 0), root, "the rounded corner should be transparent")
        self.assertGreater(sum(shot.pixel(600, 300)), 30, "the background should be drawn")
        for bx, by in ((450, 225), (450, 330)):
            r, g, b = shot.pixel(bx, by)
            self.assertTrue(b > 150 and b > r + 60, f"button at {bx},{by} is {r},{g},{b}")
        winmsg("close", MAIN_CLASS)
        self.assertEqual(launcher.finish()[0], 0)

    def test_first_start_makes_a_device_id_and_later_starts_keep_it(self):
        # A first start on this machine: no settings file yet.
        settings = ls.settings_file()
        settings.unlink(missing_ok=True)
        launcher = self.start()
        winmsg("close", MAIN_CLASS)
        self.assertEqual(launcher.finish()[0], 0)
        stored = dict(line.split(b"=", 1) for line in settings.read_bytes().splitlines() if line)
        device = stored.get(b"uuid", b"").decode()
        self.assertRegex(device, r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
        launcher = self.start()
        winmsg("close", MAIN_CLASS)
        self.assertEqual(launcher.finish()[0], 0)
        self.assertIn(b"uuid=" + device.encode() + b"\r\n", settings.read_bytes())

    def test_window_is_centred_fixed_size_and_layered(self):
        self.start()
        x, y, width, height, style, exstyle, visible = window_info()
        self.assertEqual((width, height), (800, 400))
        self.assertTrue(visible)
        self.assertEqual(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0)
        self.assertTrue(exstyle & WS_EX_LAYERED)
        screen_w, screen_h = wh.screen_size()
        self.assertLessEqual(abs(x - (screen_w - width) // 2), 1)
        # The work area may leave out a task bar at the bottom.
        self.assertLessEqual(y, (screen_h - height) // 2 + 1)
        winmsg("syscommand", MAIN_CLASS, "maximize")
        self.assertEqual(window_info()[2:4], (800, 400), "the window could be maximised")

    def test_every_close_path_ends_with_code_zero(self):
        ways = {
            "WM_CLOSE twice": lambda: (winmsg("close", MAIN_CLASS), winmsg("close", MAIN_CLASS)),
            "system close command": lambda: winmsg("syscommand", MAIN_CLASS, "close"),
            "Escape key": lambda: wh.press_key_in_window("MarvaneLauncher", "Escape"),
        }
        for name, close in ways.items():
            with self.subTest(name):
                launcher = self.start()
                close()
                code, lines = launcher.finish()
                self.assertEqual(code, 0)
                self.assertIn(CLOSE_LINE, lines)

    def test_screenshot_shows_the_skinned_window(self):
        wh.set_root_colour("#2080c0")
        self.start()
        x, y, width, height = window_info()[:4]
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, "main_window.png")
        root = (0x20, 0x80, 0xC0)
        # Once the first layered present has reached the screen.
        shot = wh.screenshot_when(path, (x, y, width, height),
                                  lambda s: s.pixel(400, 200) != root)

        def rgb(px, py):
            return shot.pixel(px, py)

        self.assertEqual(rgb(0, 0), root, "the rounded corner should be transparent")
        self.assertNotEqual(rgb(400, 200), root)
        self.assertGreater(sum(rgb(400, 200)), 30, "the background should be drawn")
        # Facebook blue in both buttons.
        for bx, by in ((300, 150), (300, 220)):
            r, g, b = rgb(bx, by)
            self.assertTrue(b > 150 and b > r + 60, f"button at {bx},{by} is {r},{g},{b}")
        # The progress track differs from the scene just above it.
        track = [rgb(px, 362) for px in range(140, 640, 50)]
        above = [rgb(px, 352) for px in range(140, 640, 50)]
        self.assertNotEqual(track, above)
        # The label's light text towards its right-aligned end.
        label = [rgb(px, py) for px in range(560, 656) for py in range(374, 385)]
        self.assertTrue(any(min(p) > 180 for p in label), "no label text found")


class SkinFailureTest(unittest.TestCase):
    def test_missing_skin_shows_box_and_exits_with_one(self):
        process = wh.start_windows_program(PROBE)
        try:
            window = wh.wait_for_x_window("Pevrin", timeout=30)
            self.assertIsNotNone(window, "no message box titled Pevrin")
            wh.press_key_in_window("Pevrin", "Return")
            self.assertEqual(process.wait(timeout=wh.limit(30)), 1)
        finally:
            if process.poll() is None:
                process.kill()


def with_damaged_skin(launcher: str, skin_package: str, folder: str) -> str:
    """A copy of the launcher whose skin resource is still there, at its size, but holds
    bytes that are no archive. Returns the copy's path."""
    exe = Path(launcher).read_bytes()
    package = Path(skin_package).read_bytes()
    at = exe.find(package)
    if at < 0 or exe.find(package, at + 1) >= 0:
        raise AssertionError("the skin package is not carried exactly once in the launcher")
    filler = (b"this is no skin package " * (len(package) // 24 + 1))[:len(package)]
    copy = Path(folder) / "MarvaneLauncher.exe"
    copy.write_bytes(exe[:at] + filler + exe[at + len(package):])
    return str(copy)


class DamagedSkinTest(unittest.TestCase):
    """The real launcher whose skin resource cannot be opened as an archive."""

    def setUp(self):
        missing = [name for name, value in (("LAUNCHER_EXE", LAUNCHER), ("WINMSG_EXE", WINMSG),
                                            ("SKIN_PACKAGE", SKIN_PACKAGE)) if not value]
        if missing:
            self.fail("cannot run without " + ", ".join(missing))
        self.folder = tempfile.mkdtemp(prefix="damaged-skin-")
        self.processes = []

    def tearDown(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_shows_the_box_exits_with_one_and_frees_the_launcher(self):
        damaged = with_damaged_skin(LAUNCHER, SKIN_PACKAGE, self.folder)
        process = wh.start_windows_program(damaged)
        self.processes.append(process)
        box = wh.wait_for_x_window(BOX_TITLE, timeout=30)
        self.assertIsNotNone(box, "no message box titled Pevrin; debugger output: "
                             f"{process.debug_lines()}, running: {process.poll() is None}")
        texts = winmsg("texts", "#32770").stdout.splitlines()
        self.assertEqual(texts[0], BOX_TITLE)
        self.assertIn(BOX_TEXT, texts[1:])
        wh.press_key_in_window(BOX_TITLE, "Return")
        self.assertEqual(process.wait(timeout=wh.limit(30)), 1)
        # Nothing of it is left, and it said nothing on the debugger output.
        self.assertEqual(process.debug_lines(), [])
        ls.assert_no_process_left(self, Path(self.folder).name, timeout=30)

        # The single-instance mutex went with it: the real launcher starts and shows its window.
        launcher = Launcher()
        self.processes.append(launcher.process)
        launcher.wait_for_window()
        self.assertNotIn(ALREADY_RUNNING, launcher.process.debug_lines())
        winmsg("close", MAIN_CLASS)
        code, _ = launcher.finish()
        self.assertEqual(code, 0)


if __name__ == "__main__":
    unittest.main()
