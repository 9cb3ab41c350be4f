"""Folder names the system's code page cannot write, with the real launcher under Wine
against the stand-in platform. A player downloads the launcher into a folder named in any
script; under any code page the launcher copies itself beside the game, the desktop
shortcut leads to that copy and the login window opens. Debugger lines name such folders
with a visible "?" for what the code page cannot write.

Wine takes its code pages from the locale a program starts in: zh_CN.UTF-8 gives 936 (the
Chinese Windows the launcher is made for), C.UTF-8 gives 1252 (a Western Windows).
"""
import shutil
import tempfile
import unittest
from pathlib import Path

import launch_support as ls

# The code pages the table runs under: (locale, Python's name of the ANSI code page).
CODE_PAGES = [("zh_CN.UTF-8", "gbk"), ("C.UTF-8", "cp1252")]
# Folders the launcher is started from (downloaded into).
FOLDERS = [
    "launcher",
    "游戏下载",      # Chinese: outside 1252
    "한국어 게임",    # Hangul: outside 936 and 1252
    "Загрузки",      # Cyrillic: in 936, outside 1252
    "my games #2",   # a space and "#"
]


def setUpModule():
    ls.require_environment()
    global WORK
    WORK = Path(tempfile.mkdtemp(prefix="folder-names-"))
    ls.make_package_folder(WORK / "packages")


def tearDownModule():
    shutil.rmtree(WORK, ignore_errors=True)
    shutil.rmtree(ls.prefix() / "drive_c" / "launchers", ignore_errors=True)


class FolderNamesTest(ls.LauncherTestCase):
    def setUp(self):
        super().setUp()
        self.packages = WORK / "packages"

    def test_any_launcher_folder_under_any_code_page_places_the_copy_and_the_shortcut(self):
        self.stand_in()
        for locale, code_page in CODE_PAGES:
            for index, folder in enumerate(FOLDERS):
                with self.subTest(locale=locale, folder=folder):
                    # Each row a first install of its own, so the copy is placed again.
                    install = ls.Install(f"names-{code_page}-{index}")
                    exe = ls.prefix() / "drive_c" / "launchers" / folder / "Launcher.exe"
                    exe.parent.mkdir(parents=True, exist_ok=True)
                    shutil.copyfile(ls.LAUNCHER, exe)
                    launcher = ls.Launcher(exe=str(exe), game_env={"LC_ALL": locale})
                    self.launchers.append(launcher)
                    try:
                        self.check_row(launcher, install, folder, code_page)
                    finally:
                        # A failed row must not leave its launcher running for the next.
                        launcher.kill()

    def check_row(self, launcher, install, folder, code_page):
        lines = launcher.wait_for_login()
        source = f"C:\\launchers\\{folder}\\Launcher.exe"
        # The line shows the folder in the code page, "?" for what it lacks.
        self.assertIn(b"Copy Launcher, from " + source.encode(code_page, "replace") + b" to " +
                      install.win("Marvane_Launcher.exe").encode(), lines, ls.tail(lines))
        self.assertTrue(install.launcher_copy.is_file(), "no launcher copy")
        self.assertEqual(install.launcher_copy.read_bytes(), Path(ls.LAUNCHER).read_bytes(),
                         "the copy differs from the launcher")
        self.assertEqual(ls.shortcut_target(ls.desktop_shortcut()),
                         install.win("Marvane_Launcher.exe"))
        self.assertEqual(launcher.close(), 0)

    def test_no_shortcut_is_saved_to_a_copy_that_could_not_be_made(self):
        install = ls.Install("copy-refused")
        # A folder in the way of the copy: the copy fails, whatever the waits.
        install.launcher_copy.mkdir(parents=True)
        self.stand_in()
        launcher = self.launch()
        lines = launcher.wait_for_login()
        copy = install.win("Marvane_Launcher.exe").encode()
        self.assertIn(b"Copy Launcher, from " + ls.windows_path(ls.LAUNCHER).encode("gbk") +
                      b" to " + copy, lines)
        self.assertTrue(any(l.startswith(b"Copy Launcher failed: ") for l in lines),
                        ls.tail(lines))
        self.assertIn(b"CreateDesktopShortcut, " + copy +
                      b" does not exist: no shortcut is saved", lines)
        self.assertFalse(ls.desktop_shortcut().exists(), "a shortcut to nothing was saved")
        # A folder in the way is no file another program holds: no wait for it.
        self.assertFalse(any(b"is held by another program" in l for l in lines), ls.tail(lines))
        self.assertEqual(launcher.close(), 0)


if __name__ == "__main__":
    unittest.main()
