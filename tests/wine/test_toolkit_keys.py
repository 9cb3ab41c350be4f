"""Keyboard use of a skinned window, with real key presses on the display: Tab and
Shift+Tab move the focus between the toolkit's buttons, Enter and Space click the focused
one, Escape closes the window. The host window (tests/win/toolkit_keys_host.cpp) reports
clicks and, as each key is released, the focused button on its debugger output.

Needs: TOOLKIT_KEYS_HOST, WINMSG_EXE (set by CTest), a Wine session
(scripts/with-wine-session.sh), ARTIFACT_DIR for the screenshot.
"""
import os
import subprocess
import time
import unittest

import launch_support as ls
import wine_harness as wh
from launch_support import winmsg

HOST = os.environ.get("TOOLKIT_KEYS_HOST", "")
WINMSG = os.environ.get("WINMSG_EXE", "")
ARTIFACTS = os.environ.get("ARTIFACT_DIR", "/tmp")

TITLE = "ToolkitKeys"
WINDOW_CLASS = "ToolkitKeysWindow"
GREY = (0x60, 0x60, 0x60)
RED = (0xE0, 0x30, 0x30)
FIRST_BUTTON = (80, 60)    # centres, window coordinates
SECOND_BUTTON = (220, 60)


def setUpModule():
    if HOST:
        subprocess.run([wh.WINESERVER, "-p"], env=wh.wine_env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class ToolkitKeysTest(unittest.TestCase):
    def setUp(self):
        missing = [name for name, value in (("TOOLKIT_KEYS_HOST", HOST), ("WINMSG_EXE", WINMSG))
                   if not value]
        if missing:
            self.fail("cannot run without " + ", ".join(missing))
        self.host = wh.start_windows_program(HOST)
        self.addCleanup(self._stop)
        if not ls.winmsg_wait(WINDOW_CLASS):
            self.fail(f"the window did not appear within {wh.limit_text(20)}: "
                      f"{self.host.debug_lines()}")

    def _stop(self):
        if self.host.poll() is None:
            self.host.kill()
            self.host.wait()

    def press(self, key, lines_after):
        """Presses `key` and waits until the host has written `lines_after` lines in all."""
        wh.press_key_in_window(TITLE, key)
        deadline = time.monotonic() + wh.limit(20)
        while len(self.host.debug_lines()) < lines_after and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.host.debug_lines()

    def button_colours(self, name, expected):
        """The two buttons' colours on screen once they show `expected` (the window draws
        when its queue is empty, a moment after the key); the last ones seen otherwise."""
        x, y, width, height = ls.window_info(WINDOW_CLASS)[:4]
        os.makedirs(ARTIFACTS, exist_ok=True)
        deadline = time.monotonic() + wh.limit(10)
        while True:
            shot = wh.screenshot(os.path.join(ARTIFACTS, name), (x, y, width, height))
            colours = shot.pixel(*FIRST_BUTTON), shot.pixel(*SECOND_BUTTON)
            if colours == expected or time.monotonic() > deadline:
                return colours
            time.sleep(0.1)

    def test_outlined_label_and_resource_nine_grid_on_screen(self):
        self.button_colours("toolkit_keys_none.png", (GREY, GREY))
        x, y, width, height = ls.window_info(WINDOW_CLASS)[:4]
        shot = wh.screenshot(os.path.join(ARTIFACTS, "toolkit_drawing.png"), (x, y, width, height))
        label = [shot.pixel(px, py) for px in range(20, 280) for py in range(100, 140)]
        white = [p for p in label if min(p) > 220]
        band = [p for p in label if p[0] > 180 and p[1] < 90 and p[2] < 90]
        self.assertTrue(white, "no white text in the label")
        self.assertTrue(band, "no red outline round the label's text")
        # The stretched button image: Facebook blue across the whole 260-pixel width, below
        # its text.
        for px in (30, 150, 270):
            r, g, b = shot.pixel(px, 200)
            self.assertTrue(b > 150 and b > r + 60, f"image at {px},200 is {r},{g},{b}")

    def test_tab_moves_focus_and_enter_or_space_clicks(self):
        self.assertEqual(self.button_colours("toolkit_keys_none.png", (GREY, GREY)), (GREY, GREY))
        # Each step: the key, then the lines it adds (a click, then the focus as the key
        # comes up).
        steps = [
            ("Tab", [b"focus first"]),
            ("Tab", [b"focus second"]),
            ("Return", [b"click second", b"focus second"]),
            ("shift+Tab", [b"focus first"]),
            ("space", [b"click first", b"focus first"]),
            ("shift+Tab", [b"focus second"]),   # wraps round backwards
            ("Tab", [b"focus first"]),          # and forwards
        ]
        expected = []
        for index, (key, lines) in enumerate(steps):
            expected += lines
            got = self.press(key, len(expected))
            self.assertEqual(got, expected, f"after step {index}: {key}")
            if index == 0:
                # The focused button draws its focused image.
                self.assertEqual(self.button_colours("toolkit_keys_first.png", (RED, GREY)),
                                 (RED, GREY))
            if index == 1:
                self.assertEqual(self.button_colours("toolkit_keys_second.png", (GREY, RED)),
                                 (GREY, RED))

        wh.press_key_in_window(TITLE, "Escape")
        self.assertEqual(self.host.wait(timeout=wh.limit(30)), 0)
        self.assertEqual(self.host.debug_lines(), expected)


if __name__ == "__main__":
    unittest.main()
