"""The shipped 32-bit launcher (the release build of MarvaneLauncher.exe) under Wine: the
skinned window drawn exactly as the x86_64 build draws it, a second copy refused, the
device id and settings file written, the package query, a download and its unpacking
through the embedded 32-bit extraction library, the copy and the shortcut, the login
window, and the close with exit code 0.

Where the machine cannot run 32-bit code, the 32-bit processes run under QEMU's
user-mode emulation (scripts/wine-i686.sh); these cases are what runs there.

Needs: LAUNCHER_EXE (the i686 executable), X64_LAUNCHER_EXE (the x86_64 build of the
same code), WINMSG_EXE, GAME_EXE, GAME_VERSION, LAUNCHER_API_PORT, ARTIFACT_DIR, and a
Wine session on a prefix with 32-bit Wine (tests/wine/run_i686.sh sets all of it).
"""
import os
import shutil
import tempfile
import unittest
from pathlib import Path

import launch_support as ls
import wine_harness as wh
from launch_support import gbk

X64_LAUNCHER = os.environ.get("X64_LAUNCHER_EXE", "")
MODE = os.environ.get("I686_MODE", "native")
# Limits as written for a quiet machine; the harness scales each by the run's pace, which
# the emulator (several times slower) raises.
START = 60
WORK_LIMIT = 120

ALREADY_RUNNING = gbk("微端正在运行")
QUERY_FAILED = gbk("请求后端服务失败。")
CLOSE_LINE = b"QuavGameLauncherBrisol OnClose!!!"
IMAGE_FILE_MACHINE_I386 = 0x14C
# Faults reported by Wine or the emulator, even ones after the exit code was set.
FAULTS = (b"Unhandled exception", b"err:seh:", b"uncaught target signal")


def setUpModule():
    ls.require_environment()
    if not X64_LAUNCHER:
        raise AssertionError("needs X64_LAUNCHER_EXE (run through tests/wine/run_i686.sh)")
    if pe_machine(Path(ls.LAUNCHER)) != IMAGE_FILE_MACHINE_I386:
        raise AssertionError(f"{ls.LAUNCHER} is not a 32-bit program")
    global WORK, PACKAGE, PACKAGE_FILES
    WORK = Path(tempfile.mkdtemp(prefix="i686-launcher-"))
    PACKAGE = ls.make_package_folder(WORK / "packages")
    PACKAGE_FILES = ls.package_files(PACKAGE)


def tearDownModule():
    shutil.rmtree(WORK, ignore_errors=True)


def pe_machine(path: Path) -> int:
    data = path.read_bytes()
    header = int.from_bytes(data[0x3C:0x40], "little")
    if data[:2] != b"MZ" or data[header:header + 4] != b"PE\0\0":
        raise AssertionError(f"{path} is not a PE file")
    return int.from_bytes(data[header + 4:header + 6], "little")


ROOT = (0x20, 0x80, 0xC0)  # the root window's colour while these tests run


def skinned(shot) -> bool:
    """Whether `shot` shows the presented download screen, not a blank or unfinished one."""
    scene = shot.pixel(400, 200)
    buttons = [shot.pixel(300, 150), shot.pixel(300, 220)]
    return (shot.pixel(0, 0) == ROOT and scene != ROOT and sum(scene) > 30 and
            all(b > 150 and b > r + 60 for r, _, b in buttons))


class I686LauncherTest(unittest.TestCase):
    def setUp(self):
        self.launchers = []
        self.stand_in = None
        # The first start finds the platform out of reach; the install starts its own.
        ls.require_free_port(ls.API_PORT, "no platform but the test's own may answer")

    def tearDown(self):
        for launcher in self.launchers:
            launcher.kill()
        if self.stand_in:
            self.stand_in.stop()

    def launch(self, exe: str = ""):
        launcher = ls.Launcher(exe)
        self.launchers.append(launcher)
        return launcher

    def assert_clean_exit(self, launcher, code: int):
        self.assertEqual(code, 0)
        self.assertIn(CLOSE_LINE, launcher.lines())
        stderr = launcher.process.stderr_bytes()
        for marker in FAULTS:
            at = stderr.find(marker)
            self.assertLess(at, 0, f"a fault in the launcher:\n"
                                   f"{stderr[max(0, at - 2000):at + 300].decode('gbk', 'replace')}")

    def screenshot(self, name: str):
        """The download screen once its first present has reached the screen: the root's
        colour in the rounded corner, the scene drawn, both buttons in Facebook blue (two
        blank pictures would compare equal)."""
        x, y, width, height = ls.window_info(ls.MAIN_CLASS)[:4]
        self.assertEqual((width, height), (800, 400))
        shot = wh.screenshot_when(ls.ARTIFACTS / name, (x, y, width, height), skinned,
                                  timeout=START)
        self.assertTrue(skinned(shot), f"{name}: the window never presented its skin")
        return shot

    def test_first_start_draws_like_the_x86_64_build_and_refuses_a_second_copy(self):
        # A first start on this machine (no settings file) with the platform out of reach:
        # the download screen stays, unchanged, for the screenshots.
        ls.settings_file().unlink(missing_ok=True)
        wh.set_root_colour("#2080c0")
        ls.ARTIFACTS.mkdir(parents=True, exist_ok=True)
        first = self.launch()
        first.wait_for_line(QUERY_FAILED, timeout=START)
        second = self.launch()
        shot = self.screenshot("i686_main_window.png")
        code = second.process.wait(timeout=wh.limit(START))
        self.assertEqual((code, second.lines()), (0, [ALREADY_RUNNING]))
        self.assertIsNotNone(ls.window_info(ls.MAIN_CLASS), "the first copy lost its window")
        self.assert_clean_exit(first, first.close(timeout=START))

        stored = dict(line.split(b"=", 1) for line in ls.settings_file().read_bytes().splitlines()
                      if line)
        self.assertRegex(stored.get(b"uuid", b"").decode(),
                         r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")

        reference = self.launch(X64_LAUNCHER)
        reference.wait_for_line(QUERY_FAILED, timeout=60)
        expected = self.screenshot("x86_64_main_window.png")
        self.assertEqual(reference.close(), 0)
        differing = [(px, py) for py in range(400) for px in range(800)
                     if shot.pixel(px, py) != expected.pixel(px, py)]
        self.assertEqual(differing[:10], [],
                         f"{len(differing)} pixels differ from the x86_64 build's window")

    def test_installs_the_game_through_the_embedded_32_bit_library(self):
        install = ls.Install("i686")
        self.stand_in = ls.StandIn(WORK / "packages", ls.GAME_VERSION)
        launcher = self.launch()
        lines = launcher.wait_for_login(timeout=WORK_LIMIT)
        ls.assert_in_order(self, lines, [
            b"exe version info is empty. start download game",
            b"OnDownloadStart, localFileLength = 0, fileTotalLength = %d" % PACKAGE.stat().st_size,
            b"OnDownloadSucc, " + install.win("marvane.cache").encode(),
            gbk("dll路径：") + install.win("tm7zxa.dll").encode(),
            gbk("解压缩成功！"),
            gbk("删除压缩文件成功！"),
            b"Copy Launcher, from " + ls.windows_path(ls.LAUNCHER).encode("gbk") + b" to " +
            install.win("Marvane_Launcher.exe").encode(),
        ])
        self.assertEqual([q["sign_ok"] for q in self.stand_in.log()["queries"]], [True])
        for name, content in PACKAGE_FILES.items():
            self.assertEqual((install.game_folder / name).read_bytes(), content, name)
        self.assertFalse(install.archive.exists(), "the archive was not deleted")
        self.assertEqual(pe_machine(install.path / "tm7zxa.dll"), IMAGE_FILE_MACHINE_I386)
        self.assertEqual(install.launcher_copy.read_bytes(), Path(ls.LAUNCHER).read_bytes())
        self.assertEqual(ls.shortcut_target(ls.desktop_shortcut()),
                         install.win("Marvane_Launcher.exe"))
        self.assertEqual(ls.window_info(ls.LOGIN_CLASS)[2:4], (1280, 720))
        # The shipped executable takes no page calls from other programs: the window does
        # not take the call (a test build answers that it queued it), and no login, no
        # game follows before the player closes the login window.
        player = '{"uuid":"u1","login_token":"t1"}'
        refused = ls.winmsg("bridge", ls.LOGIN_CLASS, "login_success", player)
        self.assertEqual(refused.returncode, 3, refused.stderr)
        self.assertEqual(ls.winmsg("close", ls.LOGIN_CLASS).returncode, 0)
        self.assert_clean_exit(launcher, launcher.finish(timeout=START))
        lines = launcher.lines()
        self.assertIn(b"QuavGameLauncherBrisol onLoginWindowClose", lines)
        for line in (b"AppLogin. " + player.encode(), b"QuavGameLauncherBrisol onLoginSucc",
                     gbk("开启游戏~！")):
            self.assertNotIn(line, lines)


if __name__ == "__main__":
    unittest.main()
