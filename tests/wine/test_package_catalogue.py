"""The package's catalogue with the real launcher under Wine, against the stand-in serving
byte ranges: the room checked before the first byte (an install folder on a small
drive), missing files put back at start from their packed blocks only while the game's
own writes stay, the full check of the Start menu's repair entry, and a held game that is
still a game.
"""
import os
import random
import re
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

import launch_support as ls
import wine_harness as wh

MIB = 1 << 20
# Files of the test package beside Game.exe: two incompressible blocks, a compressible
# one, and a name outside every ANSI code page's reach.
DATA = {
    "data/a.bin": 1536 * 1024,
    "data/b.bin": 1536 * 1024,
}
TEXT = "data/c.txt"
NAMED = "资源/说明.txt"
# How long a second program holds a file the repair must replace: longer than the
# launcher takes to reach it, well within the launcher's wait.
HOLD_MS = 8000
# What reading a catalogue costs besides the archive's headers: the first span at the
# archive's start and the page the end span is aligned down to.
CATALOGUE_OVERHEAD = 16 * 1024 + 4096


def setUpModule():
    ls.require_environment()
    global WORK, PACKAGES, PACKAGE, PACKAGE_FILES, BLOCKS, HEADERS
    WORK = Path(tempfile.mkdtemp(prefix="catalogue-"))
    PACKAGES = WORK / "packages"
    PACKAGE = make_blocky_package(PACKAGES / "full.7z")
    shutil.copy(PACKAGE, PACKAGES / "update.7z")
    PACKAGE_FILES = ls.package_files(PACKAGE)
    BLOCKS, HEADERS = packed_sizes(PACKAGE)


def tearDownModule():
    shutil.rmtree(WORK, ignore_errors=True)


def make_blocky_package(out: Path) -> Path:
    """The package, each file in a block of its own (7-Zip's -ms=off)."""
    source = out.parent / "source"
    shutil.rmtree(source, ignore_errors=True)
    (source / "data").mkdir(parents=True)
    generator = random.Random(0x32)
    shutil.copy(ls.GAME_EXE, source / "Game.exe")
    for name, size in DATA.items():
        (source / name).write_bytes(generator.randbytes(size))
    (source / TEXT).write_text(" ".join(str(i * i) for i in range(60000)))
    (source / NAMED).parent.mkdir()
    (source / NAMED).write_text("演示资源说明\n", encoding="utf-8")
    out.unlink(missing_ok=True)
    subprocess.run(["7zz", "a", "-t7z", "-mx=5", "-ms=off", "-mf=off", "-bd", str(out), "."],
                   cwd=source, check=True, stdout=subprocess.DEVNULL)
    return out


def packed_sizes(package: Path):
    """(item path -> packed bytes of its block, the archive's header bytes), as 7-Zip
    lists them."""
    listing = subprocess.run(["7zz", "l", "-slt", str(package)], check=True,
                             capture_output=True, text=True).stdout
    headers = int(re.search(r"^Headers Size = (\d+)$", listing, re.M).group(1))
    blocks = {}
    for entry in listing.split("\n\n"):
        path = re.search(r"^Path = (.*)$", entry, re.M)
        packed = re.search(r"^Packed Size = (\d+)$", entry, re.M)
        if path and packed:
            blocks[path.group(1)] = int(packed.group(1))
    return blocks, headers


def assert_lines_in_order(test, lines, starts):
    """Each of `starts` begins a debugger line, in this order."""
    position = 0
    for start in starts:
        found = next((i for i in range(position, len(lines)) if lines[i].startswith(start)),
                     None)
        if found is None:
            test.fail(f"no line starting {start!r} in order:\n{ls.tail(lines, 60)}")
        position = found + 1


def served(requests):
    """Body bytes the stand-in sent for byte ranges."""
    return sum(r["bytes_sent"] for r in requests if r["status"] == 206)


class Holder:
    """A second Windows process holding `path` (a Windows path) open without sharing."""

    def __init__(self, path: str, ms: int = HOLD_MS):
        self.process = subprocess.Popen([wh.WINE64, ls.WINMSG, "hold", path, str(ms)],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=wh.wine_env())
        if self.process.stdout.readline().strip() != b"held":
            raise AssertionError(f"the holder could not hold {path}: "
                                 f"{self.process.stderr.read().decode(errors='replace')}")

    def finish(self):
        self.process.wait(timeout=wh.limit(60))
        self.process.stdout.close()
        self.process.stderr.close()


class PackageCatalogueTest(ls.LauncherTestCase):
    def setUp(self):
        super().setUp()
        self.packages = PACKAGES

    def install_fresh(self, name):
        install = ls.Install(name)
        platform = self.stand_in()
        launcher = self.launch()
        lines = launcher.wait_for_login()
        self.assertEqual(launcher.close(), 0)
        self.assertTrue(any(l.startswith(b"Package catalogue: %d items, " % len(BLOCKS))
                            for l in lines), ls.tail(lines))
        self.assertTrue((install.path / "marvane.catalogue").is_file(), "no catalogue kept")
        # One size probe for the round, and no body sent for nothing: the whole install
        # costs the package, the catalogue's ranges and no more.
        requests = platform.package_requests()
        self.assertEqual(len([r for r in requests if r["method"] == "HEAD"]), 1, requests)
        sent = sum(r["bytes_sent"] for r in requests)
        self.assertLessEqual(sent, (PACKAGE.stat().st_size + HEADERS + CATALOGUE_OVERHEAD) * 1.01,
                             requests)
        return install, platform

    def assert_game(self, install, differing=()):
        for name, content in PACKAGE_FILES.items():
            on_disk = (install.game_folder / name).read_bytes()
            if name in differing:
                self.assertNotEqual(on_disk, content, name)
            else:
                self.assertEqual(on_disk, content, f"{name} differs from the package")

    def test_missing_files_come_back_at_start_and_the_games_own_writes_stay(self):
        install, platform = self.install_fresh("repair")
        game = install.game_folder
        # A deleted file; the game's own writes (a data file it grew, a settings file it
        # rewrote with a byte of its own); and the player's file the catalogue does not name.
        (game / "data/a.bin").unlink()
        grown = game / "data/b.bin"
        grown.write_bytes(grown.read_bytes() + b"the game's cache")
        text = game / TEXT
        changed = bytearray(text.read_bytes())
        changed[100] ^= 0x01
        text.write_bytes(bytes(changed))
        games_writes = {grown: grown.read_bytes(), text: text.read_bytes()}
        own = game / "data/player.ini"
        own.write_bytes(b"volume=3\r\n")
        # A cleaner took the extraction library too: the repair writes it again.
        (install.path / "tm7zxa.dll").unlink()
        before = len(platform.package_requests())

        launcher = self.launch()
        lines = launcher.wait_for_login()
        assert_lines_in_order(self, lines, [
            b"Quick check: 1 of %d items missing" % len(BLOCKS),
            b"Missing: data\\a.bin",
            b"Repair of 1 files: ",
            b"Repair finished: the game is whole",
        ])
        self.assert_game(install, differing=("data/b.bin", TEXT))
        for path, content in games_writes.items():
            self.assertEqual(path.read_bytes(), content, f"{path.name}: the game's write is lost")
        self.assertEqual(own.read_bytes(), b"volume=3\r\n", "the player's own file was touched")
        self.assertEqual(list(game.rglob("*.quav-new")), [], "a temporary file was left")
        # Only the missing file's block travelled, and the headers to find it.
        requests = platform.package_requests()[before:]
        self.assertLessEqual(served(requests),
                             (BLOCKS["data/a.bin"] + HEADERS + CATALOGUE_OVERHEAD) * 1.05, requests)
        self.assertFalse([r for r in requests if r["method"] == "GET" and not r["range"]],
                         "the whole package was asked for")
        self.assertEqual(launcher.close(), 0)

        # A second ordinary start keeps the game's writes too, and asks nothing but the
        # package's size and date.
        before = len(platform.package_requests())
        launcher = self.launch()
        lines = launcher.wait_for_login()
        self.assertIn(b"Quick check: 0 of %d items missing" % len(BLOCKS), lines)
        self.assertEqual([r["method"] for r in platform.package_requests()[before:]], ["HEAD"])
        for path, content in games_writes.items():
            self.assertEqual(path.read_bytes(), content, f"{path.name}: the game's write is lost")
        self.assertEqual(launcher.close(), 0)

        # The repair entry in the Start menu starts the full check: the player asked, so
        # the game's writes are put back, each named first. The grown file is held by a
        # second program (a scanner) when the repair comes to replace it: waited for.
        entry = (ls.user_folder() / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs" /
                 "Marvane" / "修复游戏.lnk")
        self.assertEqual(ls.shortcut_target(entry), install.win("Marvane_Launcher.exe"))
        self.assertIn("--repair".encode("utf-16-le"), entry.read_bytes())
        before = len(platform.package_requests())
        holder = Holder(install.win("marvane\\data\\b.bin"))
        launcher = self.launch("--repair")
        lines = launcher.wait_for_login()
        holder.finish()
        size = DATA["data/b.bin"]
        assert_lines_in_order(self, lines, [
            b"Full check: 2 of %d items differ from the package" % len(BLOCKS),
            b"Put back from the package: data\\b.bin (%d bytes instead of %d)"
            % (size + len(b"the game's cache"), size),
            b"Put back from the package: data\\c.txt (its content differs from the package)",
            install.win("marvane\\data\\b.bin").encode() + b" is held by another program (",
            b"Repair of 2 files: ",
            b"Repair finished: the game is whole",
        ])
        self.assert_game(install)
        self.assertEqual(own.read_bytes(), b"volume=3\r\n")
        damaged = BLOCKS["data/b.bin"] + BLOCKS[TEXT]
        self.assertLessEqual(served(platform.package_requests()[before:]),
                             (damaged + HEADERS + CATALOGUE_OVERHEAD) * 1.05)
        self.assertEqual(launcher.close(), 0)

    def test_a_repair_whose_reads_fail_still_ends_in_the_login(self):
        install, platform = self.install_fresh("repair-drops")
        missing = install.game_folder / "data/a.bin"
        # A range cut off midway is asked for again, and the repair goes on.
        missing.unlink()
        platform.configure(package_fault="drop", drop_after=4096, drop_times=1)
        launcher = self.launch()
        lines = launcher.wait_for_login()
        assert_lines_in_order(self, lines, [
            b"Missing: data\\a.bin",
            b"Range ",
            b"Repair finished: the game is whole",
        ])
        self.assertTrue(any(b"failed, asking again" in l for l in lines), ls.tail(lines))
        self.assert_game(install)
        self.assertEqual(launcher.close(), 0)

        # Every read cut off: the repair gives up after its tries, names what it could not
        # put back, and the login opens all the same (one repair per start).
        missing.unlink()
        platform.configure(package_fault="drop", drop_after=4096, drop_times=1000)
        launcher = self.launch()
        lines = launcher.wait_for_login()
        assert_lines_in_order(self, lines, [
            b"Missing: data\\a.bin",
            b"Repair stopped: ",
            b"Not repaired: data\\a.bin (missing)",
            b"1 files are not repaired; the login opens, and the next start tries again",
        ])
        self.assertNotIn(b"Round failed 1 time(s), asking again in 5 s", lines)
        self.assertEqual(launcher.close(), 0)

    def test_without_ranges_a_missing_file_comes_back_from_the_whole_package(self):
        # The package server stops serving byte ranges after the install: the kept
        # catalogue still finds the missing file, the package is fetched whole, only the
        # missing file comes out of it (the game's own write stays), and the archive goes.
        install, platform = self.install_fresh("repair-whole")
        game = install.game_folder
        (game / "data/a.bin").unlink()
        grown = game / "data/b.bin"
        grown.write_bytes(grown.read_bytes() + b"the game's cache")
        games_write = grown.read_bytes()
        platform.configure(ranges=False)
        before = len(platform.package_requests())
        launcher = self.launch()
        lines = launcher.wait_for_login()
        assert_lines_in_order(self, lines, [
            b"Missing: data\\a.bin",
            b"The package server serves no byte ranges: the package is downloaded whole to put "
            b"back 1 files",
            b"OnDownloadSucc, ",
            b"Repair finished: the game is whole",
        ])
        self.assert_game(install, differing=("data/b.bin",))
        self.assertEqual(grown.read_bytes(), games_write, "the game's write is lost")
        self.assertFalse((install.path / "marvane.cache").exists(), "the repair's archive stayed")
        self.assertFalse((install.path / "marvane.unpacking").exists(), "a marker was left")
        # The whole package once, and what the refused range read took before it stopped
        # (measured: 2 MiB of the 5.6 MiB package were in flight).
        requests = platform.package_requests()[before:]
        self.assertEqual(len([r for r in requests if r["method"] == "GET" and not r["range"]]), 1,
                         requests)
        self.assertLessEqual(sum(r["bytes_sent"] for r in requests),
                             PACKAGE.stat().st_size * 2.01, requests)
        self.assertEqual(launcher.close(), 0)

    def test_a_held_game_is_still_a_game(self):
        # A scanner holds the fresh Game.exe as the launcher starts: its version is read
        # once the scanner lets go, and no package byte travels for it.
        install, platform = self.install_fresh("held-game")
        before = len(platform.package_requests())
        holder = Holder(install.win("marvane\\Game.exe"))
        launcher = self.launch()
        lines = launcher.wait_for_login()
        holder.finish()
        assert_lines_in_order(self, lines, [
            install.win("marvane\\Game.exe").encode() + b" is held by another program (",
            install.win("marvane\\Game.exe").encode() + b" is free again after ",
            b"exe version info is NOT empty.",
        ])
        self.assertEqual([r["method"] for r in platform.package_requests()[before:]], ["HEAD"])
        self.assertEqual(launcher.close(), 0)

    def test_a_changed_package_is_catalogued_again(self):
        install, platform = self.install_fresh("changed")
        # The platform publishes the package again (a new date): the next start reads its
        # catalogue once, and keeps it.
        kept = (install.path / "marvane.catalogue").read_bytes()
        future = time.time() + 3600
        os.utime(PACKAGE, (future, future))
        self.addCleanup(os.utime, PACKAGE, None)
        launcher = self.launch()
        lines = launcher.wait_for_login()
        self.assertIn(b"The package changed since its catalogue was kept: reading it", lines)
        self.assertNotEqual((install.path / "marvane.catalogue").read_bytes(), kept)
        self.assertEqual(launcher.close(), 0)

    def test_a_drive_without_room_gets_no_download_until_room_is_made(self):
        install = ls.Install("room")
        size = PACKAGE.stat().st_size
        disk = ls.SmallDisk(install.root, size // 2)
        self.addCleanup(disk.remove)
        platform = self.stand_in()
        launcher = self.launch()
        line = re.compile(rb"^Not enough room in " + re.escape(install.win("").encode()) +
                          rb": (\d+) bytes needed, (\d+) bytes free; nothing is downloaded$")
        lines = launcher.wait_for(lambda ls_: any(line.match(l) for l in ls_),
                                  "the line on the missing room")
        needed, free = map(int, next(line.match(l) for l in lines if line.match(l)).groups())
        unpacked = sum(len(c) for c in PACKAGE_FILES.values())
        self.assertEqual(needed, size + unpacked)
        self.assertLess(free, needed)
        wh.screenshot(ls.ARTIFACTS / "catalogue-no-room.png")
        # Nothing of the round stays on the small drive, and no package body travelled
        # beyond the catalogue's ranges.
        launcher.wait_for_line(b"Round failed 1 time(s), asking again in 5 s")
        self.assertEqual(list(install.root.iterdir()), [])
        requests = platform.package_requests()
        self.assertLessEqual(served(requests), HEADERS + CATALOGUE_OVERHEAD, requests)
        self.assertFalse([r for r in requests if r["method"] == "GET" and not r["range"]])

        # The player makes room: the next round installs the game.
        disk.resize(4 * size + 8 * MIB)
        launcher.wait_for_login(timeout=120)
        self.assert_game(install)
        self.assertEqual(launcher.close(), 0)


if __name__ == "__main__":
    unittest.main()
