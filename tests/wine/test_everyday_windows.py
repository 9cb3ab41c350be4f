"""A player's everyday Windows, with the real launcher under Wine against the stand-in
platform: a launcher window stays in front from the download screen to the login window,
and files that another program holds for a moment (a scanner opening them without
sharing, played here by a second Windows process) are waited for, never taken for a
damaged archive or a full disk.
"""
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

import launch_support as ls
import wine_harness as wh
from launch_support import gbk

UNZIP_OK = gbk("解压缩成功！")
UNZIP_FAILED = gbk("解压缩失败！")
ARCHIVE_DELETED = gbk("删除压缩文件成功！")
# How long the second process holds a file: longer than the launcher takes to reach it.
HOLD_MS = 8000
# A game file of the package other than Game.exe.
GAME_FILE = "data/levels/level1.dat"


def setUpModule():
    ls.require_environment()
    global WORK, PACKAGE, PACKAGE_FILES
    WORK = Path(tempfile.mkdtemp(prefix="everyday-"))
    PACKAGE = ls.make_package_folder(WORK / "packages")
    PACKAGE_FILES = ls.package_files(PACKAGE)
    if GAME_FILE not in PACKAGE_FILES:
        raise AssertionError(f"the demo package has no {GAME_FILE}: {list(PACKAGE_FILES)}")


def tearDownModule():
    shutil.rmtree(WORK, ignore_errors=True)


class Holder:
    """A second Windows process holding `path` (a Windows path) open without sharing for
    `ms`."""

    def __init__(self, path: str, ms: int = HOLD_MS):
        self.process = subprocess.Popen(
            [wh.WINE64, ls.WINMSG, "hold", path, str(ms)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=wh.wine_env())
        line = self.process.stdout.readline()
        if line.strip() != b"held":
            raise AssertionError(f"the holder could not hold {path}: "
                                 f"{self.process.stderr.read().decode(errors='replace')}")

    def finish(self):
        self.process.wait(timeout=wh.limit(60))


class EverydayWindowsTest(ls.LauncherTestCase):
    def setUp(self):
        super().setUp()
        self.packages = WORK / "packages"

    def assert_installed(self, install):
        for name, content in PACKAGE_FILES.items():
            self.assertEqual((install.game_folder / name).read_bytes(), content, name)
            self.assertFalse((install.game_folder / (name + ".quav-new")).exists(), name)

    # --- the window in front ------------------------------------------------------------

    def test_a_launcher_window_is_in_front_from_the_download_screen_to_the_login(self):
        ls.Install("in-front")
        self.stand_in()
        watch = subprocess.Popen(
            [wh.WINE64, ls.WINMSG, "watch", ls.MAIN_CLASS, ls.LOGIN_CLASS, "120000"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=wh.wine_env())
        self.assertEqual(watch.stdout.readline().strip(), b"watching")
        launcher = self.launch()
        launcher.wait_for_login()
        samples = [line.split() for line in watch.communicate(timeout=wh.limit(120))[0].splitlines()]
        states = [tuple(s[1:]) for s in samples]
        shown = next((i for i, s in enumerate(states) if s[0] == b"1"), None)
        self.assertIsNotNone(shown, f"the download screen never showed: {samples}")
        after = states[shown:]
        # Some launcher window is visible at every sampled moment.
        gaps = [s for s in after if b"1" not in s[:2]]
        self.assertEqual(gaps, [], f"no launcher window visible at some moment: {samples}")
        # When the download screen goes, the login window is visible and in front.
        hidden = next((s for s in after if s[0] == b"0"), None)
        self.assertEqual(hidden, (b"0", b"1", b"b"),
                         f"the download screen went before the login window was in front: "
                         f"{samples}")
        self.assertEqual(launcher.close(), 0)

    # --- files held by another program ------------------------------------------------------

    def test_files_held_for_a_moment_are_waited_for(self):
        # Each row: what is held (relative to the install folder, Windows separators), how
        # the install is prepared, the platform's version, whether the package may travel.
        def complete_archive(install):
            install.path.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(PACKAGE, install.archive)

        def installed_game(install):
            install.install_game(PACKAGE)

        def unfinished_unpacking(install):
            # A first start leaves the library; the next finds an unfinished unpacking.
            first_platform = self.stand_in()
            first = self.launch()
            first.wait_for_login()
            self.assertEqual(first.close(), 0)
            first_platform.stop()
            self.stand_ins.remove(first_platform)
            shutil.copyfile(PACKAGE, install.archive)
            (install.path / "marvane.unpacking").write_bytes(b"full")

        game_file = "marvane\\" + GAME_FILE.replace("/", "\\")
        short_version = ".".join(ls.GAME_VERSION.split(".")[:3])
        rows = (
            ("archive", "marvane.cache", complete_archive, None, False),
            ("game file", game_file, installed_game, short_version, True),
            ("library", "tm7zxa.dll", unfinished_unpacking, None, False),
        )
        for name, held, prepare, version, fetched in rows:
            with self.subTest(name):
                # A row that failed leaves nothing running for the next.
                for launcher in self.launchers:
                    launcher.kill()
                self.stop_stand_ins()
                install = ls.Install("held-" + name.replace(" ", "-"))
                prepare(install)
                platform = self.stand_in(version)
                holder = Holder(install.win(held))
                launcher = self.launch()
                lines = launcher.wait_for_login(timeout=180)
                holder.finish()
                path = install.win(held).encode("gbk")
                # Windows says "sharing violation" for a file being opened, Wine "access
                # denied" for one being replaced: both are a file held for a moment.
                waited = [i for i, l in enumerate(lines)
                          if l.startswith(path + b" is held by another program (")
                          and l.endswith(b"), trying again in 100 ms")]
                freed = [i for i, l in enumerate(lines)
                         if l.startswith(path + b" is free again after ")]
                self.assertTrue(waited and freed, ls.tail(lines))
                self.assertLess(freed[0], lines.index(UNZIP_OK))
                self.assertFalse(any(l.startswith(UNZIP_FAILED) for l in lines),
                                 "a held file was taken for a failed unpacking")
                if not fetched:
                    # The kept archive was not fetched again.
                    ls.assert_only_probed(self, platform.package_requests())
                self.assert_installed(install)
                self.assertEqual(launcher.close(), 0)
                self.stand_ins.remove(platform)
                platform.stop()

    def test_a_folder_where_a_game_file_must_go_stops_at_once_and_keeps_the_archive(self):
        install = ls.Install("held-forever")
        (install.game_folder / GAME_FILE).mkdir(parents=True)
        platform = self.stand_in()
        launcher = self.launch()
        launcher.wait_for_prefix(b"Unpacking cannot write the game: ")
        self.assertEqual(launcher.close(), 0)
        lines = launcher.lines()
        why = next(l for l in lines if l.startswith(b"Unpacking cannot write the game: "))
        self.assertIn(b"Cannot delete output file " +
                      install.win("marvane\\" + GAME_FILE.replace("/", "\\")).encode(), why)
        self.assertTrue(why.endswith(b"; the archive is kept for the next start"), why)
        self.assertFalse(any(b"is held by another program" in l for l in lines),
                         "a folder in the way was waited for as if held")
        self.assertNotIn(ARCHIVE_DELETED, lines)
        self.assertEqual(install.archive.stat().st_size, PACKAGE.stat().st_size)
        self.assertEqual(len(platform.log()["queries"]), 1, "the launcher went on asking")


if __name__ == "__main__":
    unittest.main()
