"""The launch flow of the real launcher under Wine, against the stand-in platform: the
package query, the three roads, download, unpacking, launcher copy and shortcut, up to
the login window; and what it does when the platform, the network or the package fail.
"""
import shutil
import tempfile
import time
import unittest
from pathlib import Path

import launch_support as ls
import wine_harness as wh
from launch_support import gbk

QUERY_URL_LINE = b"Api::getBrisolGamePackage, postUrl = http://127.0.0.1:%d" \
                 b"/api/Package/getBrisolGamePackage"
CLOSE_LINE = b"QuavGameLauncherBrisol OnClose!!!"
UNZIP_OK = gbk("解压缩成功！")
UNZIP_FAILED = gbk("解压缩失败！")
ARCHIVE_DELETED = gbk("删除压缩文件成功！")


def setUpModule():
    ls.require_environment()
    global WORK, PACKAGE, PACKAGE_FILES
    WORK = Path(tempfile.mkdtemp(prefix="launch-flow-"))
    PACKAGE = ls.make_package_folder(WORK / "packages")
    PACKAGE_FILES = ls.package_files(PACKAGE)
    if "Game.exe" not in PACKAGE_FILES:
        raise AssertionError(f"the demo package has no Game.exe at its root: {PACKAGE_FILES}")


def tearDownModule():
    shutil.rmtree(WORK, ignore_errors=True)


class LaunchFlowTest(unittest.TestCase):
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
        stand_in = ls.StandIn(WORK / "packages", version or ls.GAME_VERSION, allow_update,
                              config or None)
        self.stand_ins.append(stand_in)
        return stand_in

    def launch(self):
        launcher = ls.Launcher()
        self.launchers.append(launcher)
        return launcher

    def assert_installed(self, install):
        for name, content in PACKAGE_FILES.items():
            path = install.game_folder / name
            self.assertTrue(path.is_file(), f"{name} was not unpacked")
            self.assertEqual(path.read_bytes(), content, f"{name} differs from the package")
        self.assertFalse(install.archive.exists(), "the archive was not deleted")
        self.assertTrue((install.path / "tm7zxa.dll").is_file(), "no extraction library")

    def test_first_install_then_up_to_date(self):
        install = ls.Install("first")
        platform = self.stand_in()
        launcher = self.launch()
        lines = launcher.wait_for_login()
        full_link = f"{platform.base}/packages/full.7z".encode()
        update_link = f"{platform.base}/packages/update.7z".encode()
        ls.assert_in_order(self, lines, [
            QUERY_URL_LINE % ls.API_PORT,
            b"NULL != m_GetPackSuccCallBack",
            b"OnGetGameSuccCallback~~~",
            b"gameFolder: " + install.win("").encode(),
            b"zipFileName: " + install.win("marvane.cache").encode(),
            b"exePath: " + install.win("marvane\\Game.exe").encode(),
            b"local file_version: , file version: " + ls.GAME_VERSION.encode(),
            b"exe version info is empty. start download game",
            full_link,
            update_link,
            b"OnDownloadStart, localFileLength = 0, fileTotalLength = %d" % PACKAGE.stat().st_size,
            b"OnDownloadSucc, " + install.win("marvane.cache").encode(),
            gbk("dll路径：") + install.win("tm7zxa.dll").encode(),
            UNZIP_OK,
            ARCHIVE_DELETED,
            b"Copy Launcher, from " + ls.windows_path(ls.LAUNCHER).encode("gbk") + b" to " +
            install.win("Marvane_Launcher.exe").encode(),
        ])
        self.assertNotIn(b"Resource exist!", lines)
        self.assert_installed(install)
        self.assertEqual(install.launcher_copy.read_bytes(), Path(ls.LAUNCHER).read_bytes())
        self.assertEqual(ls.shortcut_target(ls.desktop_shortcut()),
                         install.win("Marvane_Launcher.exe"))
        # Started from the shortcut, the launcher's current folder is the install folder.
        self.assertEqual(ls.shortcut_working_folder(ls.desktop_shortcut()).rstrip("\\"),
                         install.win(""))
        log = platform.log()
        self.assertEqual([q["sign_ok"] for q in log["queries"]], [True])
        self.assertEqual(requested_packages(platform), {"/packages/full.7z"})
        self.assertEqual(ls.window_info(ls.MAIN_CLASS)[6], False, "the main window still shows")
        self.assertEqual(launcher.close(), 0)

        # The next start finds the game current: straight to the login, nothing placed.
        install.launcher_copy.unlink()
        ls.desktop_shortcut().unlink()
        platform.configure()  # keeps the settings
        before = len(platform.package_requests())
        launcher = self.launch()
        lines = launcher.wait_for_login()
        ls.assert_in_order(self, lines, [
            b"local file_version: " + ls.GAME_VERSION.encode() + b", file version: " +
            ls.GAME_VERSION.encode(),
            b"exe version info is NOT empty.",
        ])
        for absent in (b"OnDownloadSucc", b"Copy Launcher"):
            self.assertFalse(any(l.startswith(absent) for l in lines), absent)
        self.assertEqual(platform.package_requests()[before:], [])
        self.assertFalse(install.launcher_copy.exists())
        self.assertFalse(ls.desktop_shortcut().exists())
        self.assertEqual(launcher.close(), 0)

    def test_a_different_version_name_is_out_of_date(self):
        # "1.0.2" names another version than the installed 1.0.2.0: the update package
        # when the platform allows updating, else the full one.
        for allowed, line, package in (("1", b"is_allow_update: true", "/packages/update.7z"),
                                       ("0", b"is_allow_update: false", "/packages/full.7z")):
            with self.subTest(allow_update=allowed):
                self.stop_stand_ins()
                install = ls.Install("outdated" + allowed)
                install.install_game(PACKAGE)
                short_version = ".".join(ls.GAME_VERSION.split(".")[:3])
                platform = self.stand_in(version=short_version, allow_update=allowed)
                launcher = self.launch()
                lines = launcher.wait_for_login()
                ls.assert_in_order(self, lines, [
                    b"local file_version: " + ls.GAME_VERSION.encode() + b", file version: " +
                    short_version.encode(),
                    b"exe version info is NOT empty.",
                    line,
                    b"OnDownloadSucc, " + install.win("marvane.cache").encode(),
                    UNZIP_OK,
                ])
                self.assertEqual(requested_packages(platform), {package})
                self.assert_installed(install)
                self.assertEqual(launcher.close(), 0)
                platform.stop()

    def test_a_corrupt_archive_is_deleted_and_the_query_starts_again(self):
        install = ls.Install("corrupt")
        platform = self.stand_in(package_fault="corrupt")
        launcher = self.launch()
        failed = UNZIP_FAILED + install.win("marvane.cache").encode()
        launcher.wait_for_line(failed)
        launcher.wait_for_line(QUERY_URL_LINE % ls.API_PORT, count=2)
        lines = launcher.lines()
        ls.assert_in_order(self, lines, [failed, ARCHIVE_DELETED, QUERY_URL_LINE % ls.API_PORT])
        self.assertFalse(any(l.startswith(b"Copy Launcher") for l in lines))
        # A mended package on a later round installs the game.
        platform.configure(package_fault="none")
        launcher.wait_for_login()
        self.assert_installed(install)
        queries = platform.log()["queries"]
        self.assertGreaterEqual(len(queries), 2)
        self.assertTrue(all(q["sign_ok"] for q in queries))
        self.assertEqual(launcher.close(), 0)

    def test_an_interrupted_download_resumes_after_a_restart(self):
        install = ls.Install("resume")
        big = ls.make_package(WORK / "big" / "full.7z", extra_mib=6) if not (
            WORK / "big" / "full.7z").exists() else WORK / "big" / "full.7z"
        total = big.stat().st_size
        platform = ls.StandIn(big.parent, ls.GAME_VERSION, config={"rate": 1 << 20})
        self.stand_ins.append(platform)
        launcher = self.launch()
        deadline = time.monotonic() + 60
        while not (install.archive.exists() and install.archive.stat().st_size > (2 << 20)):
            self.assertLess(time.monotonic(), deadline, "the download did not start")
            time.sleep(0.2)
        # Closing the download screen mid-download ends the launcher, keeping the part.
        self.assertEqual(launcher.close(), 0)
        partial = install.archive.stat().st_size
        self.assertTrue(0 < partial < total, f"{partial} of {total}")

        platform.configure(rate=0)
        launcher = self.launch()
        lines = launcher.wait_for_login()
        self.assertIn(b"OnDownloadStart, localFileLength = %d, fileTotalLength = %d"
                      % (partial, total), lines)
        gets = [r for r in platform.package_requests() if r["method"] == "GET"]
        self.assertEqual(gets[-1]["range"], f"bytes={partial}-")
        self.assertEqual(gets[-1]["bytes_sent"], total - partial)
        # 7-Zip checks every item's CRC: the files match only if the joined archive does.
        for name, content in ls.package_files(big).items():
            self.assertEqual((install.game_folder / name).read_bytes(), content, name)
        self.assertFalse(install.archive.exists())
        self.assertEqual(launcher.close(), 0)

    def test_the_download_screen_shows_the_progress_it_was_told(self):
        install = ls.Install("screenshot")
        total = PACKAGE.stat().st_size
        # One percent every two seconds: long enough to catch a value on screen.
        platform = self.stand_in(rate=max(1, total // 200))
        wh.set_root_colour("#2080c0")
        ls.ARTIFACTS.mkdir(parents=True, exist_ok=True)
        launcher = self.launch()

        def step():
            size = install.archive.stat().st_size if install.archive.exists() else 0
            return size * 100 // total

        deadline = time.monotonic() + 90
        where = None
        while True:
            before = step()
            self.assertLess(time.monotonic(), deadline,
                            f"no steady progress to photograph (at {before}/100):\n"
                            f"{ls.tail(launcher.lines())}")
            if before < 2:
                time.sleep(0.3)
                continue
            # Asked once, outside the timed part: under an emulator the asking program
            # alone can take longer than a step lasts.
            where = where or ls.window_info(ls.MAIN_CLASS)[:4]
            if step() != before:
                continue
            time.sleep(1.2)  # the last report of this step has reached the screen
            shot = wh.screenshot(ls.ARTIFACTS / "download_progress.png", where)
            if step() == before:
                break
        shown = before
        # The bar's fill ends at N of 100 along its track (132..653 on the 800 x 400 skin).
        end = 132 + (653 - 132) * shown // 100
        # The fill image is bright orange, the empty track dark.
        def bright(px):
            return sum(shot.pixel(px, 362)) > 300
        self.assertEqual([bright(px) for px in (134, end - 3, end + 3, 650)],
                         [True, True, False, False], f"the fill does not end at {shown}%")
        # The label's light text sits at its right-aligned end.
        label = [shot.pixel(px, py) for px in range(560, 656) for py in range(374, 385)]
        self.assertTrue(any(min(p) > 180 for p in label), "no label text found")
        print(f"\nscreenshot at {shown}/100: {ls.ARTIFACTS / 'download_progress.png'}")
        self.assertEqual(launcher.close(), 0)

    def test_a_failed_query_is_logged_and_the_download_screen_stays(self):
        cases = (
            ("error", b"game closed"),
            ("non_json", gbk("解析服务器返回结果错误。")),
            ("down", gbk("请求后端服务失败。")),
        )
        for fault, line in cases:
            with self.subTest(fault):
                self.stop_stand_ins()
                ls.Install("query-" + fault)
                platform = None if fault == "down" else self.stand_in(query=fault)
                launcher = self.launch()
                launcher.wait_for_line(line, timeout=60)
                time.sleep(1)  # anything the failure might wrongly start would show now
                info = ls.window_info(ls.MAIN_CLASS)
                self.assertIsNotNone(info)
                self.assertTrue(info[6], "the download screen was hidden")
                self.assertNotIn(b"OnGetGameSuccCallback~~~", launcher.lines())
                if platform:
                    self.assertEqual(platform.package_requests(), [])
                self.assertEqual(launcher.close(), 0)
                if platform:
                    platform.stop()

    def test_a_platform_that_fails_is_asked_again_until_it_answers(self):
        # The game is installed and current: once the platform answers, the login window
        # opens. Until then the download screen stays and the launcher asks again, with
        # growing pauses, each announced by a debugger line.
        cases = (
            ("refusing, then up", None, [5]),
            ("answering 500 twice", {"query": "http_500", "query_times": 2}, [5, 10]),
            ("hanging once (30 s limit)", {"query": "hang", "query_times": 1}, [5]),
        )
        for name, fault, pauses in cases:
            with self.subTest(name):
                self.stop_stand_ins()
                install = ls.Install("query-retry")
                install.install_game(PACKAGE)
                platform = self.stand_in(**fault) if fault else None
                launcher = self.launch()
                first = b"Package query failed 1 time(s), asking again in 5 s"
                launcher.wait_for_line(first, timeout=60)
                if platform is None:
                    # The network comes back.
                    platform = self.stand_in()
                lines = launcher.wait_for_login(timeout=120)
                ls.assert_in_order(self, lines, [
                    b"Package query failed %d time(s), asking again in %d s" % (i + 1, pause)
                    for i, pause in enumerate(pauses)] + [b"OnGetGameSuccCallback~~~",
                                                          b"exe version info is NOT empty."])
                self.assertEqual(sum(l.startswith(b"Package query failed") for l in lines),
                                 len(pauses))
                self.assertEqual(len(platform.log()["queries"]), len(pauses) + 1 if fault else 1)
                self.assertEqual(launcher.close(), 0)


def requested_packages(platform) -> set:
    """The package files the launcher asked for (size probe and transfers alike)."""
    return {r["path"] for r in platform.package_requests()}


if __name__ == "__main__":
    unittest.main()
