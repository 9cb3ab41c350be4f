"""The login and pay windows in a process of their own, driven from outside: winmsg plays
the page's part through the windows' bridge test hook (Wine has no HTML engine to run the
real pages), the pay window runs modally to the stand-in game's window (another process),
and the login window is photographed.

Needs: WEB_WINDOW_HOST, GAME_EXE, WINMSG_EXE, BRIDGE_TEST_HOOK (set by CTest), a Wine
session (scripts/with-wine-session.sh), ARTIFACT_DIR for the screenshot.
"""
import os
import subprocess
import time
import unittest

import wine_harness as wh

HOST = os.environ.get("WEB_WINDOW_HOST", "")
GAME = os.environ.get("GAME_EXE", "")
WINMSG = os.environ.get("WINMSG_EXE", "")
HOOK = os.environ.get("BRIDGE_TEST_HOOK", "").upper() in ("ON", "1", "TRUE", "YES")
ARTIFACTS = os.environ.get("ARTIFACT_DIR", "/tmp")

DEVICE_ID = "5d1e8c3a-0f47-4b9e-a2d6-7c3b9e1f0a58"
WS_THICKFRAME = 0x00040000
WS_MAXIMIZEBOX = 0x00010000
WS_EX_LAYERED = 0x00080000
WS_POPUP = 0x80000000
WS_CHILD = 0x40000000
WS_EX_TOOLWINDOW = 0x00000080
WS_EX_APPWINDOW = 0x00040000
# The browser control's rectangle in the login window's skin (logical pixels).
LOGIN_BROWSER = (62, 120, 530, 548)


def setUpModule():
    missing = [name for name, value in (("WEB_WINDOW_HOST", HOST), ("GAME_EXE", GAME),
                                        ("WINMSG_EXE", WINMSG)) if not value]
    if missing:
        raise RuntimeError("set by CTest and missing here: " + ", ".join(missing))
    subprocess.run([wh.WINESERVER, "-p"], env=wh.wine_env(), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def winmsg(*args, timeout=30):
    """winmsg with `args`; `timeout` seconds at the run's pace."""
    return subprocess.run([wh.WINE64, WINMSG, *args], capture_output=True, text=True,
                          timeout=wh.limit(timeout), env=wh.wine_env())


def hosted(window_class):
    """What a window shows and carries (winmsg hosted): its rectangle, its child windows
    and the top-level windows it owns, each with the windows inside it."""
    state = {"window": None, "children": [], "owned": []}
    for line in winmsg("hosted", window_class).stdout.splitlines():
        kind, rest = line.split(" ", 1)
        if kind == "window":
            x, y, w, h, _ = rest.split()
            state["window"] = (int(x), int(y), int(w), int(h))
        elif kind == "child":
            name, visible = rest.rsplit(" ", 1)
            state["children"].append((name, visible == "1"))
        elif kind == "owned":
            name, *values = rest.rsplit(" ", 9)
            x, y, w, h, style, exstyle, visible, enabled, above = values
            state["owned"].append({
                "class": name, "rect": (int(x), int(y), int(w), int(h)),
                "style": int(style, 16), "exstyle": int(exstyle, 16), "visible": visible == "1",
                "enabled": enabled == "1", "above_owner": above == "1", "inner": []})
        elif kind == "inner" and state["owned"]:
            name, *values = rest.rsplit(" ", 5)
            x, y, w, h, visible = values
            state["owned"][-1]["inner"].append((name, (int(x), int(y), int(w), int(h)),
                                                visible == "1"))
    return state


def wait_for(window_class):
    ms = str(int(wh.limit(20) * 1000))
    if winmsg("wait", window_class, ms, timeout=40).returncode != 0:
        raise AssertionError(f"no window of class {window_class} appeared within "
                             f"{wh.limit_text(20)}")


class WebWindowsTest(unittest.TestCase):
    def setUp(self):
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            if program.poll() is None:
                program.kill()
                program.wait()

    def start(self, *args):
        program = wh.start_windows_program(*args)
        self.programs.append(program)
        return program

    def require_hook(self):
        if not HOOK:
            self.fail("the windows were built without LAUNCHER_BRIDGE_TEST_HOOK: no page "
                      "calls can be made from outside")

    def page_call(self, window_class, *call):
        out = winmsg("bridge", window_class, *call)
        self.assertEqual(out.returncode, 0, out.stderr)

    def test_login_window_on_screen(self):
        wh.set_root_colour("#2080c0")
        host = self.start(HOST, "login", DEVICE_ID)
        wait_for("LoginWindow")
        # The window exists before its creation has run to its end (its skin loaded, its
        # frame styles taken away): it is read once it shows.
        deadline = time.monotonic() + wh.limit(40)
        while True:
            info = winmsg("info", "LoginWindow").stdout.split()
            if len(info) == 7 and info[6] == "1":
                break
            self.assertLess(time.monotonic(), deadline, f"the login window never showed: {info}")
            time.sleep(0.1)
        x, y, width, height, style, exstyle, visible = info
        x, y, width, height = int(x), int(y), int(width), int(height)
        self.assertEqual((width, height), (1280, 720))
        self.assertEqual(int(style, 16) & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0)
        self.assertTrue(int(exstyle, 16) & WS_EX_LAYERED)
        self.assertEqual(visible, "1")
        # Wine's trace cuts long strings; the in-process tests check the whole address.
        line = next(l for l in host.debug_lines() if l.startswith(b"LoginWindow, mLoadUrl="))
        screen_w, screen_h = wh.screen_size()
        self.assertTrue(line.startswith(b"LoginWindow, mLoadUrl=http://127.0.0.1:18080/web-sdk/"
                                        b"#/login?app_id=APP1000427&"), line)

        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, "login_window.png")
        root = (0x20, 0x80, 0xC0)

        # The window shows before the host has centred it: its place is read again at each
        # screenshot, and the pixels are looked up where it was then.
        place = [x, y]

        def region():
            info = winmsg("info", "LoginWindow").stdout.split()
            if len(info) == 7:
                place[:] = int(info[0]), int(info[1])
            left, top = max(place[0], 0), max(place[1], 0)
            return left, top, min(width, screen_w - left), min(height, screen_h - top)

        def checked_pixels(shot):
            # The skin's background, and the two buttons.
            dx, dy = place[0] - max(place[0], 0), place[1] - max(place[1], 0)
            return [shot.pixel(700, 400), shot.pixel(1160 + dx, 50 + dy),
                    shot.pixel(1215 + dx, 50 + dy)]

        # Once the window's presents have reached the screen where it now is.
        shot = wh.screenshot_when(path, region, lambda s: root not in checked_pixels(s))
        background, minimize, close = checked_pixels(shot)
        self.assertNotEqual(background, root)
        self.assertNotEqual(minimize, root)
        self.assertNotEqual(close, root)

        # The system close command counts as the player leaving: the host is told.
        winmsg("syscommand", "LoginWindow", "close")
        result = host.finish(timeout=30)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.debug_strings[-2:], [b"LoginWindow, AppClose",
                                                     b"host: close callback"])

    def page_popup_problems(self, shown=True, enabled=True, scale=1.0):
        """What is wrong with the login page's popup right now (empty: nothing)."""
        state = hosted("LoginWindow")
        if state["window"] is None:
            return ["no login window"]
        wx, wy, _, _ = state["window"]
        problems = [f"a visible child window {name} of a layered window"
                    for name, visible in state["children"] if visible]
        popups = [o for o in state["owned"] if o["class"] == "UIControlPopup"]
        if len(popups) != 1:
            return problems + [f"{len(popups)} page popups: {state['owned']}"]
        popup = popups[0]
        if popup["style"] & WS_CHILD or not popup["style"] & WS_POPUP:
            problems.append(f"style 0x{popup['style']:08x}")
        if popup["exstyle"] & (WS_EX_LAYERED | WS_EX_APPWINDOW) or \
                not popup["exstyle"] & WS_EX_TOOLWINDOW:
            problems.append(f"extended style 0x{popup['exstyle']:08x}")
        if popup["visible"] != shown:
            problems.append(f"visible {popup['visible']}")
        if popup["enabled"] != enabled:
            problems.append(f"enabled {popup['enabled']}")
        inner = [rect for _, rect, visible in popup["inner"] if visible == shown]
        if len(popup["inner"]) != 1 or inner != [popup["rect"]]:
            problems.append(f"browser window {popup['inner']} on popup {popup['rect']}")
        if shown:
            x, y, w, h = (round(v * scale) for v in LOGIN_BROWSER)
            # Offset and size are scaled each on its own, as the toolkit does.
            expected = (wx + x, wy + y, round((LOGIN_BROWSER[0] + LOGIN_BROWSER[2]) * scale) - x,
                        round((LOGIN_BROWSER[1] + LOGIN_BROWSER[3]) * scale) - y)
            if popup["rect"] != expected:
                problems.append(f"popup at {popup['rect']}, control at {expected}")
            if not popup["above_owner"]:
                problems.append("popup not directly above the login window")
        return problems

    def assert_page_on_its_popup(self, step, **expected):
        deadline = time.monotonic() + wh.limit(10)
        while (problems := self.page_popup_problems(**expected)) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(problems, [], step)

    def test_the_page_rides_a_popup_that_follows_the_login_window(self):
        # A layered window shows only its bitmap on Windows: the browser's window must sit
        # in a popup of its own over it, wherever the login window goes.
        self.start(HOST, "login", DEVICE_ID)
        wait_for("LoginWindow")
        self.assert_page_on_its_popup("opened")

        x, y, _, _ = hosted("LoginWindow")["window"]
        wh.drag((x + 700, y + 50), (x + 640, y + 10))  # the caption band, no button there
        moved = hosted("LoginWindow")["window"]
        self.assertEqual(moved[:2], (x - 60, y - 40), "the caption drag did not move the window")
        self.assert_page_on_its_popup("after a caption drag")

        steps = [
            (("syscommand", "LoginWindow", "minimize"), "minimized", {"shown": False}),
            (("syscommand", "LoginWindow", "restore"), "restored", {}),
            (("show", "LoginWindow", "hide"), "hidden", {"shown": False}),
            (("show", "LoginWindow", "show"), "shown again", {}),
            (("enable", "LoginWindow", "0"), "disabled", {"enabled": False}),
            (("enable", "LoginWindow", "1"), "enabled again", {}),
        ]
        for command, step, expected in steps:
            self.assertEqual(winmsg(*command).returncode, 0, step)
            self.assert_page_on_its_popup(step, **expected)

    def test_at_150_percent_the_login_window_is_scaled_and_keeps_its_caption_on_screen(self):
        wh.set_root_colour("#2080c0")
        with wh.display_dpi(144):
            self.start(HOST, "login", DEVICE_ID)
            wait_for("LoginWindow")
        screen_w, screen_h = wh.screen_size()
        x, y, width, height = hosted("LoginWindow")["window"]
        self.assertEqual((width, height), (1920, 1080))
        # Larger than the 1280 x 1024 screen: the right edge (minimize and close buttons)
        # and the top edge (the caption band) stay on it.
        self.assertEqual((x + width, y), (screen_w, 0))
        self.assert_page_on_its_popup("at 144 DPI", scale=1.5)
        os.makedirs(ARTIFACTS, exist_ok=True)
        root = (0x20, 0x80, 0xC0)
        close = (x + round(1215 * 1.5), y + round(50 * 1.5))
        popup = hosted("LoginWindow")["owned"][0]["rect"]
        page = (popup[0] + popup[2] - 10, popup[1] + 10)
        deadline = time.monotonic() + wh.limit(10)
        while True:  # until the window is on screen and the page's popup over it
            shot = wh.screenshot(os.path.join(ARTIFACTS, "login_window_144dpi.png"),
                                 (0, 0, screen_w, screen_h))
            if (shot.pixel(*close) != root and shot.pixel(*page) == (255, 255, 255)) or \
                    time.monotonic() > deadline:
                break
            time.sleep(0.2)
        # The buttons at 1.5 times their place, on screen; the page's popup is white.
        self.assertNotEqual(shot.pixel(x + round(1160 * 1.5), y + round(50 * 1.5)), root)
        self.assertNotEqual(shot.pixel(*close), root)
        self.assertEqual(shot.pixel(*page), (255, 255, 255))

    def test_page_login_reaches_the_host(self):
        self.require_hook()
        host = self.start(HOST, "login", DEVICE_ID)
        wait_for("LoginWindow")
        reply = '{"uuid":"u-77","login_token":"tk-9"}'
        self.page_call("LoginWindow", "login_success", reply)
        result = host.finish(timeout=30)
        self.assertEqual(result.returncode, 0)
        lines = result.debug_strings
        start = lines.index(b"GetIDsOfNames. ")
        self.assertEqual(lines[start:], [
            b"GetIDsOfNames. ", b"login_success. ", b"AppLogin. " + reply.encode(),
            b"LoginWindow, AppLogin, param: " + reply.encode(),
            b"host: login callback: " + reply.encode(),
        ])

    def test_page_refused_address_still_closes(self):
        self.require_hook()
        host = self.start(HOST, "login", DEVICE_ID)
        wait_for("LoginWindow")
        self.page_call("LoginWindow", "open_url", "file:///C:/windows/notepad.exe")
        result = host.finish(timeout=30)
        self.assertEqual(result.returncode, 0)
        lines = result.debug_strings
        start = lines.index(b"GetIDsOfNames. ")
        self.assertEqual(lines[start:], [
            b"GetIDsOfNames. ", b"open_url. ", b"open_url. url: file:///C:/windows/notepad.exe",
            b"open_url. refused, not an http or https address: file:///C:/windows/notepad.exe",
            b"LoginWindow, AppClose", b"host: close callback",
        ])

    def test_pay_window_is_modal_to_the_game_of_another_process(self):
        self.require_hook()
        game = self.start(GAME)
        wait_for("MarvaneStandInGame")
        self.assertEqual(winmsg("enabled", "MarvaneStandInGame").stdout.strip(), "1")
        # A blank page stands for a payment page that loads (no page loads under Wine; a
        # page that fails closes the window at once).
        host = self.start(HOST, "pay", "about:blank#pay", "Marvane")
        wait_for("PayWindow")
        deadline = time.monotonic() + wh.limit(20)
        while (winmsg("enabled", "MarvaneStandInGame").stdout.strip() != "0"
               and time.monotonic() < deadline):
            time.sleep(0.2)
        self.assertEqual(winmsg("enabled", "MarvaneStandInGame").stdout.strip(), "0",
                         "the game still takes input while the pay window runs")
        info = winmsg("info", "PayWindow").stdout.split()
        self.assertEqual(info[2:4], ["1", "1"])
        self.page_call("PayWindow", "pay_fail_close")
        result = host.finish(timeout=30)
        self.assertEqual(result.returncode, 0)
        lines = result.debug_strings
        self.assertIn(b"host: owner found", lines)
        start = lines.index(b"GetIDsOfNames. ")
        self.assertEqual(lines[start:], [
            b"GetIDsOfNames. ", b"pay_fail_close. ", b"AppClose. ", b"Close PayWindow",
            b"host: RunModal returned 1",
        ])
        self.assertEqual(winmsg("enabled", "MarvaneStandInGame").stdout.strip(), "1")
        self.assertIsNone(game.poll(), "the game ended with the pay window")

    def test_the_page_is_zoomed_to_the_windows_scale(self):
        # At the system's scale the page is drawn as it is; moved to a monitor at 150 %
        # (the message the system sends then), the page follows the window.
        host = self.start(HOST, "login", DEVICE_ID)
        wait_for("LoginWindow")
        self.assertEqual(winmsg("dpichanged", "LoginWindow", "144").returncode, 0)
        self.assertEqual(winmsg("dpichanged", "LoginWindow", "96").returncode, 0)
        winmsg("syscommand", "LoginWindow", "close")
        lines = host.finish(timeout=30).debug_strings
        zooms = [l for l in lines if l.startswith(b"Page zoom ") and l.endswith(b"%")]
        # Shown at 100 %, then 150 % and back (documents that complete repeat the last).
        self.assertEqual([z for i, z in enumerate(zooms) if i == 0 or zooms[i - 1] != z],
                         [b"Page zoom 100%", b"Page zoom 150%", b"Page zoom 100%"], lines)

    def test_pay_addresses_reach_the_page_as_the_game_sent_them_under_any_code_page(self):
        # Under C.UTF-8 Wine's code pages are 1252 (ANSI) and 437 (OEM), not the 936 the
        # channel hands the address on in: only that code page brings it back whole. An
        # address that cannot be a payment page closes the window at once and gives the
        # game its input back.
        self.require_hook()
        game = self.start(GAME)
        wait_for("MarvaneStandInGame")
        env = dict(wh.wine_env(), LC_ALL="C.UTF-8")
        cases = [
            ("http://127.0.0.1:9/pay?order=7", True),
            ("https://pay.example.com/支付?商品=金币&order=7", True),
            ("", False),
            ("file:///C:/windows/notepad.exe", False),
            ("about:blank-but-not-quite", False),
        ]
        for address, opens in cases:
            with self.subTest(address=address):
                host = wh.start_windows_program(HOST, "pay", address, "Marvane", env=env)
                self.programs.append(host)
                if opens:
                    # No page loads under Wine: the page that fails closes the window; the
                    # page's own close stands in should the failure not be reported.
                    try:
                        result = host.finish(timeout=15)
                    except subprocess.TimeoutExpired:
                        self.fail("the pay window stayed open on a page that cannot load")
                else:
                    result = host.finish(timeout=30)
                lines = result.debug_strings
                self.assertEqual(result.returncode, 0)
                self.assertIn(b"PayWindow, address (UTF-8): " + address.encode(), lines)
                refused = (b'PayWindow, not a payment page address, closed at once: "' +
                           address.encode("cp1252", "replace") + b'"')
                self.assertEqual(refused in lines, not opens, lines)
                self.assertIn(b"Close PayWindow", lines)
                self.assertEqual(winmsg("enabled", "MarvaneStandInGame").stdout.strip(), "1",
                                 "the game's window was left disabled")
        self.assertIsNone(game.poll(), "the game ended with a pay window")


if __name__ == "__main__":
    unittest.main()
