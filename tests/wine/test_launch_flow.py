"""The launch flow of the real launcher under Wine, against the stand-in platform: the
package query, the three roads, download, unpacking, launcher copy and shortcut, up to
the login window; and what it does when the platform, the network or the package fail.
"""
import re
import shutil
import subprocess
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
ALREADY_RUNNING = gbk("微端正在运行")
# The installed game's version against the platform's, when they are the same.
CURRENT_VERSION_LINE = b"local file_version: %s, file version: %s" % (
    ls.GAME_VERSION.encode(), ls.GAME_VERSION.encode())
# The slow package's text: seconds of unpacking after Game.exe is written.
SLOW_MIB = 24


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


class LaunchFlowTest(ls.LauncherTestCase):
    def setUp(self):
        super().setUp()
        self.packages = WORK / "packages"

    def assert_installed(self, install):
        for name, content in PACKAGE_FILES.items():
            path = install.game_folder / name
            self.assertTrue(path.is_file(), f"{name} was not unpacked")
            self.assertEqual(path.read_bytes(), content, f"{name} differs from the package")
        self.assertFalse(install.archive.exists(), "the archive was not deleted")
        self.assertTrue((install.path / "tm7zxa.dll").is_file(), "no extraction library")

    def test_first_install_then_up_to_date(self):
        install = ls.Install("first")
        # An older launcher copy from an earlier install: the shortcut starts it, so the
        # new launcher must replace it.
        install.path.mkdir(parents=True)
        install.launcher_copy.write_bytes(b"MZ an older launcher")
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
            b"OnDownloadStart, localFileLength = 0, fileTotalLength = %d" % PACKAGE.stat().st_size,
            b"OnDownloadSucc, " + install.win("marvane.cache").encode(),
            gbk("dll路径：") + install.win("tm7zxa.dll").encode(),
            UNZIP_OK,
            ARCHIVE_DELETED,
            b"Copy Launcher, from " + ls.windows_path(ls.LAUNCHER).encode("gbk") + b" to " +
            install.win("Marvane_Launcher.exe").encode(),
        ])
        # The links are written after the download has started, by the query's worker: the
        # download's worker may write its first line before them (4 ms apart on a quiet
        # machine).
        ls.assert_in_order(self, lines, [
            b"exe version info is empty. start download game", full_link, update_link,
            b"OnDownloadSucc, " + install.win("marvane.cache").encode()])
        # The library is written once, for the catalogue read before the download; the
        # unpacking finds it whole.
        self.assertEqual(lines.count(b"Resource exist!"), 1)
        self.assertNotIn(b"Resource size differs, rewrite!", lines)
        self.assert_installed(install)
        self.assertEqual(install.launcher_copy.read_bytes(), Path(ls.LAUNCHER).read_bytes(),
                         "the older launcher copy was not replaced")
        self.assertEqual(ls.shortcut_target(ls.desktop_shortcut()),
                         install.win("Marvane_Launcher.exe"))
        # Started from the shortcut, the launcher's current folder is the install folder.
        self.assertEqual(ls.shortcut_working_folder(ls.desktop_shortcut()).rstrip("\\"),
                         install.win(""))
        log = platform.log()
        self.assertEqual([q["sign_ok"] for q in log["queries"]], [True])
        self.assertEqual(requested_packages(platform), {"/packages/full.7z"})
        # Hidden by its own thread once the login window is in front.
        ls.wait_for_hidden(ls.MAIN_CLASS)
        self.assertEqual(launcher.close(), 0)

        # The next start finds the game current: straight to the login, nothing placed.
        install.launcher_copy.unlink()
        ls.desktop_shortcut().unlink()
        platform.configure()  # keeps the settings
        before = len(platform.package_requests())
        launcher = self.launch()
        lines = launcher.wait_for_login()
        ls.assert_in_order(self, lines, [
            CURRENT_VERSION_LINE,
            b"exe version info is NOT empty.",
        ])
        for absent in (b"OnDownloadSucc", b"Copy Launcher"):
            self.assertFalse(any(l.startswith(absent) for l in lines), absent)
        # One header-only request tells that the kept catalogue is the package's.
        self.assertEqual([(r["method"], r["path"]) for r in platform.package_requests()[before:]],
                         [("HEAD", "/packages/full.7z")])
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
                mark = install.game_folder / ls.UPDATE_MARK[0]
                if package == "/packages/update.7z":
                    self.assertEqual(mark.read_bytes(), ls.UPDATE_MARK[1], "not the update")
                else:
                    self.assertFalse(mark.exists(), "the update package was unpacked")
                self.assertEqual(launcher.close(), 0)
                platform.stop()

    def test_a_corrupt_archive_is_deleted_and_the_query_starts_again(self):
        # A platform that keeps serving a damaged package: each round deletes it and asks
        # again, after pauses that grow (5 s, then 10 s), until the package is mended.
        install = ls.Install("corrupt")
        platform = self.stand_in(package_fault="corrupt")
        launcher = self.launch()
        failed = UNZIP_FAILED + install.win("marvane.cache").encode()
        launcher.wait_for_line(QUERY_URL_LINE % ls.API_PORT, count=3, timeout=90)
        lines = launcher.lines()
        query = QUERY_URL_LINE % ls.API_PORT
        ls.assert_in_order(self, lines, [
            query, failed, ARCHIVE_DELETED, b"Round failed 1 time(s), asking again in 5 s",
            query, b"The last unpacking did not finish: the game is installed again from the "
                   b"full package",
            failed, ARCHIVE_DELETED, b"Round failed 2 time(s), asking again in 10 s", query])
        self.assertFalse(any(l.startswith(b"Copy Launcher") for l in lines))
        # The launcher writes its line before the request goes out: the third query may
        # still be on its way to the platform.
        deadline = time.monotonic() + wh.limit(60)
        while len(platform.log()["queries"]) < 3:
            self.assertLess(time.monotonic(), deadline, "the third query never reached the platform")
            time.sleep(0.1)
        times = [q["time"] for q in platform.log()["queries"]][:3]
        gaps = [later - earlier for earlier, later in zip(times, times[1:])]
        self.assertTrue(gaps[0] >= 5 and gaps[1] >= 10 and gaps[1] > gaps[0], gaps)
        # A mended package on a later round installs the game.
        platform.configure(package_fault="none")
        launcher.wait_for_login(timeout=90)
        self.assert_installed(install)
        self.assertFalse((install.path / "marvane.unpacking").exists())
        queries = platform.log()["queries"]
        self.assertTrue(all(q["sign_ok"] for q in queries))
        self.assertEqual(launcher.close(), 0)

    # --- an install that is interrupted or cannot be written never counts as done ------

    def slow_packages(self) -> Path:
        """The folder of a package that unpacks for seconds after its Game.exe."""
        slow = WORK / "slow"
        if not (slow / "full.7z").exists():
            ls.make_package(slow / "full.7z", slow_mib=SLOW_MIB)
            ls.make_package(slow / "update.7z", slow_mib=SLOW_MIB, version_file="update")
        return slow

    def wait_for_game_exe(self, install, launcher):
        """Waits until the unpacking has written the whole Game.exe."""
        size = Path(ls.GAME_EXE).stat().st_size  # the package's Game.exe
        exe = install.game_folder / "Game.exe"
        deadline = time.monotonic() + wh.limit(60)
        while not (exe.exists() and exe.stat().st_size == size):
            self.assertLess(time.monotonic(), deadline,
                            "the unpacking did not start: " + ls.tail(launcher.lines()))
            time.sleep(0.02)

    def assert_stays_stopped(self, launcher, platform):
        """After a failure to write, the launcher asks nothing more: not after the first
        round's pause (5 s) either, which is when a retry round would ask again. Absence
        can only be shown over a time: the pause and three seconds more."""
        time.sleep(5 + wh.limit(3))
        lines = launcher.lines()
        self.assertFalse(any(l.startswith(b"Round failed") for l in lines),
                         "a write failure started another round: " + ls.tail(lines))
        self.assertEqual(len(platform.log()["queries"]), 1,
                         "a write failure started another round: " + ls.tail(lines))
        self.assertTrue(ls.window_info(ls.MAIN_CLASS)[6], "the download screen was hidden")

    def assert_not_downloaded_again(self, platform, since: int, package="/packages/full.7z"):
        """After the `since`-th package request only the reading of `package`'s catalogue
        (its probe and a few byte ranges) and the download's size probe came: the kept
        archive was found complete, and it is that package's."""
        ls.assert_only_probed(self, platform.package_requests()[since:], package)

    def test_an_unpacking_killed_midway_is_done_again_on_the_next_start(self):
        install = ls.Install("killed")
        slow = self.slow_packages()
        platform = ls.StandIn(slow, ls.GAME_VERSION)
        self.stand_ins.append(platform)
        launcher = self.launch()
        # Game.exe, the package's first item, already has the new version.
        self.wait_for_game_exe(install, launcher)
        ls.kill_every_program()
        launcher.process.wait(timeout=wh.limit(30))
        self.assertNotIn(UNZIP_OK, launcher.lines(), "the unpacking had already ended")
        self.assertEqual((install.path / "marvane.unpacking").read_bytes(), b"full")
        self.assertTrue(install.archive.exists())

        before = len(platform.package_requests())
        launcher = self.launch()
        lines = launcher.wait_for_login()
        ls.assert_in_order(self, lines, [
            CURRENT_VERSION_LINE,
            b"The last unpacking did not finish: the game is installed again from the full "
            b"package",
            b"OnDownloadStart, localFileLength = %d, fileTotalLength = %d"
            % ((slow / "full.7z").stat().st_size, (slow / "full.7z").stat().st_size),
            UNZIP_OK,
            ARCHIVE_DELETED,
        ])
        self.assert_not_downloaded_again(platform, before)
        for name, content in ls.package_files(slow / "full.7z").items():
            self.assertEqual((install.game_folder / name).read_bytes(), content, name)
        self.assertFalse((install.path / "marvane.unpacking").exists())
        self.assertEqual(launcher.close(), 0)

    def test_a_game_folder_that_cannot_be_written_keeps_the_archive(self):
        install = ls.Install("unwritable")
        install.path.mkdir(parents=True)
        install.game_folder.write_bytes(b"a file where the game folder must be")
        platform = self.stand_in()
        launcher = self.launch()
        launcher.wait_for_prefix(b"Unpacking cannot write the game: ")
        self.assert_stays_stopped(launcher, platform)
        self.assertEqual(launcher.close(), 0)
        lines = launcher.lines()
        why = next(l for l in lines if l.startswith(b"Unpacking cannot write the game: "))
        self.assertTrue(why.endswith(b"; the archive is kept for the next start"), why)
        self.assertIn(b"), Cannot open output file " + install.win("marvane\\").encode(), why)
        ls.assert_in_order(self, lines, [UNZIP_FAILED + install.win("marvane.cache").encode(),
                                         why, CLOSE_LINE])
        # Nothing more was asked for, nothing deleted.
        self.assertNotIn(ARCHIVE_DELETED, lines)
        self.assertEqual(len(platform.log()["queries"]), 1)
        self.assertEqual(install.archive.stat().st_size, PACKAGE.stat().st_size)

        # With the folder free, the next start unpacks the kept archive.
        install.game_folder.unlink()
        before = len(platform.package_requests())
        launcher = self.launch()
        launcher.wait_for_login()
        self.assert_not_downloaded_again(platform, before)
        self.assert_installed(install)
        self.assertEqual(launcher.close(), 0)

    def test_a_full_disk_stops_the_download_and_the_unpacking_until_there_is_room(self):
        # The install folder on a small disk of its own: too small for the archive, then
        # for the unpacked game, then large enough. The package server serves no byte
        # ranges, so the room cannot be checked before the download (with ranges, the
        # room check refuses the download at once: test_package_catalogue).
        install = ls.Install("small-disk")
        slow = self.slow_packages()
        archive_size = (slow / "full.7z").stat().st_size
        disk = ls.SmallDisk(install.root, archive_size // 2)
        self.addCleanup(disk.remove)
        platform = ls.StandIn(slow, ls.GAME_VERSION, config={"ranges": False})
        self.stand_ins.append(platform)

        launcher = self.launch()
        launcher.wait_for_line(b"The package server serves no byte ranges: the package is "
                               b"downloaded whole, without the room check, the catalogue or "
                               b"the repair")
        cannot = b"Download cannot write " + install.win("marvane.cache").encode() + b": "
        kept = b"; the part downloaded is kept for the next start"

        def told(lines):
            return any(l.startswith(cannot) and l.endswith(kept) for l in lines)

        launcher.wait_for(told, "the line on the download that cannot write")
        self.assert_stays_stopped(launcher, platform)
        self.assertEqual(launcher.close(), 0)
        self.assertEqual(len(platform.log()["queries"]), 1, "the launcher went on asking")
        partial = install.archive.stat().st_size
        self.assertTrue(0 < partial < archive_size, partial)

        # Room for the archive but not for the game: the download starts over (the server
        # sends only whole files), the unpacking stops with the system's reason, and the
        # archive stays.
        disk.resize(archive_size + (4 << 20))
        launcher = self.launch()
        launcher.wait_for_prefix(b"Unpacking cannot write the game: ")
        self.assertEqual(launcher.close(), 0)
        # The download asks to resume, gets the whole file and starts over.
        gets = [r for r in platform.package_requests() if r["method"] == "GET"]
        self.assertIn((f"bytes={partial}-", 200), [(g["range"], g["status"]) for g in gets])
        self.assertIn(b"Download server ignores byte ranges, starting over: " +
                      f"{platform.base}/packages/full.7z".encode(), launcher.lines())
        self.assertEqual(install.archive.stat().st_size, archive_size)
        self.assertNotIn(ARCHIVE_DELETED, launcher.lines())

        # Room enough: the next start unpacks the kept archive without downloading it.
        disk.resize(SLOW_MIB * 3 << 20)
        before = len(platform.package_requests())
        launcher = self.launch()
        lines = launcher.wait_for_login()
        self.assertIn(b"The last unpacking did not finish: the game is installed again from the "
                      b"full package", lines)
        self.assert_not_downloaded_again(platform, before)
        for name, content in ls.package_files(slow / "full.7z").items():
            self.assertEqual((install.game_folder / name).read_bytes(), content, name)
        self.assertEqual(launcher.close(), 0)

    def test_an_interrupted_download_resumes_after_a_restart(self):
        install = ls.Install("resume")
        big = ls.make_package(WORK / "big" / "full.7z", extra_mib=6) if not (
            WORK / "big" / "full.7z").exists() else WORK / "big" / "full.7z"
        total = big.stat().st_size
        # The platform sends the first 2 MiB, then holds the transfer until told.
        partial = 2 << 20
        platform = ls.StandIn(big.parent, ls.GAME_VERSION, config={"hold_at": partial})
        self.stand_ins.append(platform)
        launcher = self.launch()
        deadline = time.monotonic() + wh.limit(60)
        while not (install.archive.exists() and install.archive.stat().st_size == partial):
            self.assertLess(time.monotonic(), deadline, "the download did not reach the hold")
            time.sleep(0.05)
        # Closing the download screen mid-download ends the launcher, keeping the part.
        self.assertEqual(launcher.close(), 0)
        self.assertEqual(install.archive.stat().st_size, partial)

        platform.configure(hold_at=0)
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
        # The platform holds the transfer at 37 %: the screen must come to show just that.
        shown = 37
        platform = self.stand_in(hold_at=total * shown // 100 + 1)
        wh.set_root_colour("#2080c0")
        ls.ARTIFACTS.mkdir(parents=True, exist_ok=True)
        launcher = self.launch()
        # The bar's fill ends at N of 100 along its track (132..653 on the 800 x 400 skin);
        # the fill image is bright orange, the empty track dark.
        end = 132 + (653 - 132) * shown // 100

        def bright(shot, px):
            return sum(shot.pixel(px, 362)) > 300

        def fill_ends_at_the_step(shot):
            return [bright(shot, px) for px in (134, end - 3, end + 3, 650)] == \
                [True, True, False, False]

        deadline = time.monotonic() + wh.limit(90)
        while not (install.archive.exists() and
                   install.archive.stat().st_size == total * shown // 100 + 1):
            self.assertLess(time.monotonic(), deadline, "the download did not reach the hold:\n"
                            + ls.tail(launcher.lines()))
            time.sleep(0.1)
        where = ls.window_info(ls.MAIN_CLASS)[:4]
        # Photographed until the step has reached the screen (the report travels through
        # the user-interface queue and the next layered present).
        while True:
            shot = wh.screenshot(ls.ARTIFACTS / "download_progress.png", where)
            if fill_ends_at_the_step(shot):
                break
            self.assertLess(time.monotonic(), deadline,
                            f"the fill never ended at {shown}%: "
                            f"{[bright(shot, px) for px in (134, end - 3, end + 3, 650)]}")
            time.sleep(0.2)
        # The label's light text sits at its right-aligned end.
        label = [shot.pixel(px, py) for px in range(560, 656) for py in range(374, 385)]
        self.assertTrue(any(min(p) > 180 for p in label), "no label text found")
        print(f"\nscreenshot at {shown}/100: {ls.ARTIFACTS / 'download_progress.png'}")
        self.assertEqual(launcher.close(), 0)

    def test_the_second_label_shows_the_speed_and_a_time_left_that_counts_down(self):
        # The platform serves the package at 1 MiB/s: the second label shows that speed
        # (within 10 %) and a time left that counts down. Its text is what the launcher
        # hands to the label, which the debugger output repeats line for line.
        install = ls.Install("time-left")
        big = WORK / "big"
        if not (big / "full.7z").exists():
            ls.make_package(big / "full.7z", extra_mib=16)
            shutil.copy(big / "full.7z", big / "update.7z")
        rate = 1 << 20
        platform = ls.StandIn(big, ls.GAME_VERSION, config={"rate": rate})
        self.stand_ins.append(platform)
        wh.set_root_colour("#2080c0")
        ls.ARTIFACTS.mkdir(parents=True, exist_ok=True)
        launcher = self.launch()
        shown = re.compile(
            rb"^Time left: ([\d.]+) ([KM])B/s \xa1\xa4 \xca\xa3\xd3\xe0 (\d+):(\d\d)$")

        def times_left(lines):
            return [m for m in map(shown.match, lines) if m]

        lines = launcher.wait_for(lambda lines_: len(times_left(lines_)) >= 3,
                                  "three time-left texts", timeout=60)
        where = ls.window_info(ls.MAIN_CLASS)[:4]
        shot = wh.screenshot(ls.ARTIFACTS / "download_time_left.png", where)
        found = times_left(lines)
        speeds = [float(m.group(1)) * (1024 if m.group(2) == b"M" else 1) for m in found]  # KiB/s
        lefts = [int(m.group(3)) * 60 + int(m.group(4)) for m in found]
        for speed in speeds:
            self.assertAlmostEqual(speed, rate / 1024, delta=rate / 1024 / 10,
                                   msg=f"{speeds} KiB/s: not the throttle's")
        self.assertEqual(lefts, sorted(lefts, reverse=True), f"{lefts} does not count down")
        self.assertGreater(lefts[0], lefts[-1])
        # The label's light text on the left under the bar, beside the progress label.
        label = [shot.pixel(px, py) for px in range(132, 300) for py in range(374, 385)]
        self.assertTrue(any(min(p) > 180 for p in label), "no time-left text on the screen")
        print(f"\nscreenshot with {found[-1].group(0).decode('gbk')}: "
              f"{ls.ARTIFACTS / 'download_time_left.png'}")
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
                if fault == "down":
                    ls.require_free_port(ls.API_PORT, "the platform must be down")
                platform = None if fault == "down" else self.stand_in(query=fault)
                launcher = self.launch()
                # The failure's line, then the launcher's decision to wait and ask again:
                # whatever the failure might wrongly have started would come before it.
                lines = launcher.wait_for_line(
                    b"Package query failed 1 time(s), asking again in 5 s", timeout=60)
                ls.assert_in_order(self, lines, [
                    line, b"Package query failed 1 time(s), asking again in 5 s"])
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
                if not fault:
                    ls.require_free_port(ls.API_PORT, "the platform must refuse at first")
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

    # --- every way the player ends the launcher: exit code 0, no launcher process left,
    # and the single-copy lock free for the next start.

    def assert_ended_cleanly(self, launcher, code):
        self.assertEqual(code, 0, ls.tail(launcher.lines()))
        ls.assert_no_process_left(self, Path(launcher.process.args[1]).name)
        # The next start is not refused as a second copy: it asks the platform.
        nxt = self.launch()
        nxt.wait_for_line(QUERY_URL_LINE % ls.API_PORT)
        self.assertNotIn(ALREADY_RUNNING, nxt.lines())
        return nxt

    def test_closing_during_unpacking_and_closing_the_login_window(self):
        install = ls.Install("exit-paths")
        platform = ls.StandIn(self.slow_packages(), ls.GAME_VERSION)
        self.stand_ins.append(platform)
        launcher = self.launch()
        # Game.exe is the package's first item: once it is there, the rest is on its way.
        self.wait_for_game_exe(install, launcher)
        nxt = self.assert_ended_cleanly(launcher, launcher.close())
        self.assertNotIn(UNZIP_OK, launcher.lines(), "the unpacking had already ended")
        # The next start installs the game again (it is not counted as current).
        nxt.wait_for_line(b"The last unpacking did not finish: the game is installed again "
                          b"from the full package")

        # Closing the login window ends the launcher as well.
        nxt.wait_for_login()
        self.assertEqual(ls.winmsg("close", ls.LOGIN_CLASS).returncode, 0)
        code = nxt.finish()
        self.assertIn(b"QuavGameLauncherBrisol onLoginWindowClose", nxt.lines())
        self.assertEqual(self.assert_ended_cleanly(nxt, code).close(), 0)

    def test_the_placed_copy_started_from_the_shortcut(self):
        # The player's usual second start: the shortcut's target, in its Start-in folder.
        install = ls.Install("second-start")
        platform = self.stand_in()
        launcher = self.launch()
        launcher.wait_for_login()
        self.assertEqual(launcher.close(), 0)
        target = ls.shortcut_target(ls.desktop_shortcut())
        self.assertEqual(target, install.win("Marvane_Launcher.exe"))
        copy = ls.linux_path(target)
        start_in = str(ls.linux_path(ls.shortcut_working_folder(ls.desktop_shortcut())))

        # The game is current: straight to the login window.
        launcher = self.launch_copy(copy, start_in)
        lines = launcher.wait_for_login()
        self.assertIn(b"exe version info is NOT empty.", lines)
        self.assertFalse(any(l.startswith(b"Copy Launcher") for l in lines))
        self.assertEqual(launcher.close(), 0)

        # An update is pending: it installs, and the copy of the launcher onto itself
        # fails without harm to the running file.
        platform.stop()
        self.stand_ins.remove(platform)
        short_version = ".".join(ls.GAME_VERSION.split(".")[:3])
        platform = self.stand_in(version=short_version)
        launcher = self.launch_copy(copy, start_in)
        lines = launcher.wait_for_login()
        ls.assert_in_order(self, lines, [
            b"is_allow_update: true",
            UNZIP_OK,
            b"Copy Launcher, from " + target.encode("gbk") + b" to " + target.encode("gbk"),
        ])
        self.assertEqual(requested_packages(platform), {"/packages/update.7z"})
        self.assert_installed(install)
        self.assertEqual(copy.read_bytes(), Path(ls.LAUNCHER).read_bytes())
        self.assertEqual(ls.shortcut_target(ls.desktop_shortcut()), target)
        self.assertEqual(launcher.close(), 0)

    def launch_copy(self, copy, start_in):
        launcher = ls.Launcher(exe=str(copy), cwd=start_in)
        self.launchers.append(launcher)
        return launcher


def requested_packages(platform) -> set:
    """The package files the launcher asked for (size probe and transfers alike)."""
    return {r["path"] for r in platform.package_requests()}


if __name__ == "__main__":
    unittest.main()
