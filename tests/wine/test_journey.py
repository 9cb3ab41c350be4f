"""The whole journey of the real launcher under Wine, against the stand-in platform and
the stand-in game: install, login window, the page's login (played through the bridge,
since no script engine runs here), the game started with its command line, a payment in
a pay window modal to the game's window, and the launcher ending with the game.
"""
import json
import shutil
import socket
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

import launch_support as ls
import wine_harness as wh
import ws_handshake
from launch_support import gbk

GAME_CLASS = "MarvaneStandInGame"
DECOY_CLASS = "MarvaneDecoy"
PAY_CLASS = "PayWindow"
# No page loads under Wine (no HTML engine: a web address fails with "class not
# registered", which closes the pay window as a failed payment page should), so a blank
# page stands for a payment page that loaded.
PAY_URL = "about:blank#order=7&sub=2"
PAID_URL = "http://127.0.0.1:%d/web-sdk/paid?order=7"
ALREADY_RUNNING = gbk("微端正在运行")
# How long the launcher waits for a bootstrapper's client after the game's process ended.
GRACE = 60
CHANNEL = "/quav/brisol"
GAME_EXIT_BUTTON = 102  # the stand-in game's "Exit game" button


def setUpModule():
    ls.require_environment()
    global WORK
    WORK = Path(tempfile.mkdtemp(prefix="journey-"))
    (WORK / "packages").mkdir()
    ls.make_package(WORK / "packages" / "full.7z")
    # A "game" that ends at once without connecting: a console tool that only prints
    # its usage for the arguments it gets.
    (WORK / "quitting").mkdir()
    ls.make_package(WORK / "quitting" / "full.7z", game_exe=ls.WINMSG)


def tearDownModule():
    shutil.rmtree(WORK, ignore_errors=True)


def game_enabled():
    out = ls.winmsg("enabled", GAME_CLASS)
    return None if out.returncode != 0 else out.stdout.strip() == "1"


def end_game():
    ls.winmsg("close", GAME_CLASS)
    deadline = time.monotonic() + wh.limit(20)
    while ls.window_info(GAME_CLASS) is not None and time.monotonic() < deadline:
        time.sleep(0.2)


def open_channel(origin, path):
    """A browser's WebSocket handshake to the launcher's channel (with the Origin
    `origin`, or none); the answer's status code and the connection, left open."""
    return ws_handshake.open_handshake(66, path, origin)


class JourneyTest(unittest.TestCase):
    def setUp(self):
        self.addCleanup(end_game)
        # The launcher's channel must be the one the game reaches.
        ls.require_free_port(66, "the game channel's port")

    def start(self, actions, packages="packages", game_env=None):
        self.platform = ls.StandIn(WORK / packages, ls.GAME_VERSION)
        self.addCleanup(self.platform.stop)
        launcher = ls.Launcher(game_actions=actions, game_env=game_env)
        self.addCleanup(launcher.kill)
        return launcher

    def log_in(self, launcher, install):
        launcher.wait_for_login(timeout=120)
        login_json = self.platform.login_json("player1")
        out = ls.winmsg("bridge", ls.LOGIN_CLASS, "login_success", login_json)
        self.assertEqual(out.returncode, 0, out.stderr)
        return login_json

    def start_decoy(self):
        """Starts the stand-in game as another program's window with the game's title.
        Wine now and then fails to start a program at all; a decoy that ended without its
        window is started once more, and a failure names what it said."""
        said = ""
        for _ in range(2):
            decoy = wh.start_windows_program(ls.GAME_EXE, "web_socket!=!,decoy!=!marvane")
            self.addCleanup(ls.kill_windows_program, decoy)
            if ls.winmsg_wait(DECOY_CLASS):
                return
            ended = decoy.poll() is not None
            said = (f"exit code {decoy.returncode}, " if ended else "still running, ") + \
                f"{ls.tail(decoy.debug_lines())} {decoy.stderr_bytes()[-1500:]!r}"
            if not ended:
                break
        self.fail(f"the decoy window never showed: {said}")

    def test_install_login_pay_and_exit(self):
        install = ls.Install("journey")
        # Another program's window with the game's title (Explorer on the "marvane" folder)
        # is there before the game: the pay window must still belong to the game.
        self.start_decoy()
        launcher = self.start(f"wait=500;pay={PAY_URL};paid;exit")
        login_json = self.log_in(launcher, install)
        player = json.loads(login_json)
        command_line = (install.win("marvane\\Game.exe") +
                        " web_socket!=!ws://127.0.0.1:66/quav/brisol,uid!=!" + player["uuid"] +
                        ",login_token!=!" + player["login_token"] + ",device!=!" + ls.DEVICE_ID)
        rewritten = PAY_URL.replace("&sub=", "%26sub%3D")
        lines = launcher.wait_for_line(b"pay_url: " + rewritten.encode(), timeout=60)
        ls.assert_in_order(self, lines, [
            b"AppLogin. " + login_json.encode(),
            b"LoginWindow, AppLogin, param: " + login_json.encode(),
            b"QuavGameLauncherBrisol onLoginSucc",
            b"QuavGameLauncherBrisol, uid: %s, token: %s" % (player["uuid"].encode(),
                                                             player["login_token"].encode()),
            gbk("开启游戏~！"),
            gbk("startWebSocketServer~！"),
            command_line.encode(),
            b"OnWebSocketOpenCallback",
            b"OnWebSocketMessageCallback: " + ('{"cmd":"pay","param":{"url":"%s"}}'
                                               % PAY_URL).encode(),
        ])
        # What the game itself received, not only what the launcher says it sent.
        self.assertIn(b"Marvane: command line: " + command_line.encode(), lines,
                      "the game did not receive the command line the launcher logged")
        self.assertIn(("Marvane: started with web_socket=ws://127.0.0.1:66/quav/brisol uid=%s "
                       "login_token=%s device=%s" % (player["uuid"], player["login_token"],
                                                     ls.DEVICE_ID)).encode(), lines,
                      "the game read another player than the launcher sent")
        self.assertIn(gbk("NULL == mGameHwnd， FindWindowEx"), lines)
        # The game runs in its own folder, whatever the launcher's is.
        self.assertIn(b"Marvane: current folder " + install.win("marvane").encode(), lines)
        # The pay window is modal to the game's window, which belongs to another process.
        deadline = time.monotonic() + wh.limit(20)
        while game_enabled() is not False:
            self.assertLess(time.monotonic(), deadline, "the game's window was not disabled")
            time.sleep(0.2)
        self.assertIsNotNone(ls.window_info(PAY_CLASS))
        self.assertEqual(ls.winmsg("enabled", DECOY_CLASS).stdout.strip(), "1",
                         "the pay window was made modal to another program's window")
        paid = PAID_URL % ls.API_PORT
        out = ls.winmsg("bridge", PAY_CLASS, "pay_success_close", paid)
        self.assertEqual(out.returncode, 0, out.stderr)
        # After the pay window the game says goodbye: the launcher ends, code 0.
        self.assertEqual(launcher.finish(timeout=60), 0)
        lines = launcher.lines()
        ls.assert_in_order(self, lines, [
            b"pay_success_close. ",
            b"open_url. url: " + paid.encode(),
            b"Close PayWindow",
            b'OnWebSocketMessageCallback: {"cmd":"game_exit"}',
            b"QuavGameLauncherBrisol OnClose!!!",
        ])
        self.assertTrue(game_enabled(), "the game's window stayed disabled")

    def test_game_messages_flow_while_a_pay_window_is_open(self):
        # The pay window runs on the session thread: the channel goes on reading, so the
        # game's next message and its exit are handled while the window is still open.
        install = ls.Install("journey-pay-open")
        ping = '{"cmd":"ping"}'
        # The game sends its next message and its exit only while a pay window is over it,
        # and checks that itself right before each: no test's timing races the game's.
        launcher = self.start(f"wait=500;pay={PAY_URL};modal;text={ping};wait=500;modal;exit")
        self.log_in(launcher, install)
        rewritten = PAY_URL.replace("&sub=", "%26sub%3D")
        # The game's exit ends the launcher, pay window and all.
        try:
            code = launcher.finish(timeout=60)
        except AssertionError:
            self.fail("the game never saw a pay window over it again after its message (it "
                      "sends its exit only then): " + ls.tail(launcher.lines()))
        self.assertEqual(code, 0)
        ls.assert_in_order(self, launcher.lines(), [
            b"pay_url: " + rewritten.encode(),
            b"Marvane: a pay window is over the game",
            b"OnWebSocketMessageCallback: " + ping.encode(),
            b"Marvane: a pay window is over the game",
            b'OnWebSocketMessageCallback: {"cmd":"game_exit"}',
            b"QuavGameLauncherBrisol OnClose!!!",
        ])
        self.assertNotIn(b"Close PayWindow", launcher.lines())
        self.assertTrue(game_enabled(), "the game's window stayed disabled")

    def test_a_dropped_connection_ends_the_launcher_for_a_game_path_with_a_space(self):
        # Started by its first word, "C:\flowtests\journey.exe" would be tried.
        install = ls.Install("journey drop")
        launcher = self.start("wait=300;drop")
        self.log_in(launcher, install)
        self.assertEqual(launcher.finish(timeout=60), 0)
        lines = launcher.lines()
        self.assertTrue(any(l.startswith(install.win("marvane\\Game.exe").encode() +
                                         b" web_socket!=!") for l in lines), ls.tail(lines))
        ls.assert_in_order(self, lines, [
            b"OnWebSocketOpenCallback", b"OnWebSocketCloseCallback",
            b"QuavGameLauncherBrisol OnClose!!!"])

    def test_the_channel_serves_the_game_and_the_platform_and_no_other_page(self):
        # While the game is connected, pages of a browser on this machine try the channel:
        # each is refused before it opens, and nothing it does ends the session. The
        # platform's own page and a native client without an Origin are served; the game's
        # exit still ends the launcher.
        install = ls.Install("journey-origins")
        launcher = self.start("")  # the game connects and waits for its buttons
        self.log_in(launcher, install)
        launcher.wait_for_line(b"OnWebSocketOpenCallback", timeout=60)
        platform_origin = "http://127.0.0.1:%d" % ls.API_PORT  # the web SDK's host
        refused = (
            ("null", CHANNEL, 403),
            ("file://", CHANNEL, 403),
            ("chrome-extension://abcdefghijklmnopabcdefghijklmnop", CHANNEL, 403),
            ("https://evil.example", CHANNEL, 403),
            (None, "/", 404),
            (platform_origin, CHANNEL + "?x=1", 404),
        )
        for origin, path, status in refused:
            with self.subTest(origin=origin, path=path):
                answer, conn = open_channel(origin, path)
                conn.close()  # a refused peer's close: nothing follows
                self.assertEqual(answer, status)
        served = []
        for origin in (platform_origin, None):
            answer, conn = open_channel(origin, CHANNEL)
            self.addCleanup(conn.close)
            self.assertEqual(answer, 101, origin)
            served.append(conn)
        launcher.wait_for_line(b"OnWebSocketOpenCallback", timeout=60, count=3)
        out = ls.winmsg("click", GAME_CLASS, str(GAME_EXIT_BUTTON))
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(launcher.finish(timeout=60), 0)
        lines = launcher.lines()
        ls.assert_in_order(self, lines, [
            b'WebSocketServer refused a handshake from the origin "null"',
            b'WebSocketServer refused a handshake from the origin "file://"',
            b'WebSocketServer refused a handshake from the origin '
            b'"chrome-extension://abcdefghijklmnopabcdefghijklmnop"',
            b'WebSocketServer refused a handshake from the origin "https://evil.example"',
            b'WebSocketServer refused a handshake for "/": the channel is /quav/brisol',
            b'WebSocketServer refused a handshake for "/quav/brisol?x=1": the channel is '
            b'/quav/brisol',
            b'OnWebSocketMessageCallback: {"cmd":"game_exit"}',
            b"QuavGameLauncherBrisol OnClose!!!",
        ])
        self.assertEqual(lines.count(b"OnWebSocketOpenCallback"), 3, ls.tail(lines))
        self.assertNotIn(b"OnWebSocketCloseCallback", lines)
        # Wine names no socket owner: the Origin decided, and the debugger output says so
        # once.
        self.assertEqual(lines.count(b"WebSocketServer cannot tell which process owns a peer's "
                                     b"socket (the system names none): the Origin alone "
                                     b"decides"), 1, ls.tail(lines))

    def test_a_game_that_ends_before_connecting_ends_the_launcher(self):
        # The game quits at once, without ever connecting or showing a window: after the
        # grace period a bootstrapper's client would have had, the launcher ends rather
        # than stay hidden for good.
        install = ls.Install("journey-crash")
        launcher = self.start("", packages="quitting")
        self.log_in(launcher, install)
        self.assertEqual(launcher.finish(timeout=GRACE + 60), 0)
        lines = launcher.lines()
        ls.assert_in_order(self, lines, [
            b"Game process ended, exit code 2",
            b"No game window and no channel connection within %d s of the game process's end"
            % GRACE,
            b"QuavGameLauncherBrisol OnClose!!!",
        ])
        self.assertNotIn(b"OnWebSocketOpenCallback", lines)

    def test_a_game_that_starts_through_a_bootstrapper_keeps_the_session(self):
        # Game.exe starts the client and exits; the client shows its window and connects
        # seconds later. The launcher serves the client, refuses a second copy of itself
        # meanwhile, and ends when the client does.
        install = ls.Install("journey-bootstrap")
        launcher = self.start("", game_env={"MARVANE_GAME_BOOTSTRAP": "3000"})
        self.log_in(launcher, install)
        lines = launcher.wait_for_line(b"OnWebSocketOpenCallback", timeout=60)
        ls.assert_in_order(self, lines, [
            gbk("开启游戏~！"),
            b"Game process ended, exit code 0",
            b"OnWebSocketOpenCallback",
        ])
        self.assertTrue(any(l.startswith(b"Marvane: bootstrapper started the client, process ")
                            for l in lines), ls.tail(lines))

        second = ls.Launcher()
        self.addCleanup(second.kill)
        self.assertEqual((second.finish(timeout=60), second.lines()), (0, [ALREADY_RUNNING]))

        end_game()
        self.assertEqual(launcher.finish(timeout=60), 0)
        lines = launcher.lines()
        ls.assert_in_order(self, lines, [b"OnWebSocketCloseCallback",
                                         b"QuavGameLauncherBrisol OnClose!!!"])
        self.assertFalse(any(l.startswith(b"No game window") for l in lines), ls.tail(lines))

    def test_a_login_that_leads_nowhere_ends_the_launcher(self):
        # Hidden with nothing to show, the launcher would keep its single-copy lock, and
        # every later start would only say "already running": it ends instead, code 0.
        def unreadable_reply(install):
            return "not a login reply"

        def game_gone(install):
            (install.game_folder / "Game.exe").unlink()
            return self.platform.login_json("player1")

        rows = (
            ("the login reply cannot be read", unreadable_reply, b"AppLogin, parse json fail"),
            ("the game cannot be started", game_gone, b"StartGame, CreateProcess failed: "),
        )
        for name, prepare, line in rows:
            with self.subTest(name):
                install = ls.Install("journey-nowhere")
                launcher = self.start("wait=300;exit")
                try:
                    self.check_login_leads_nowhere(launcher, install, name, prepare, line)
                finally:
                    # A row that failed leaves nothing running for the next.
                    launcher.kill()
                    self.platform.stop()

    def check_login_leads_nowhere(self, launcher, install, name, prepare, line):
        launcher.wait_for_login(timeout=120)
        reply = prepare(install)
        out = ls.winmsg("bridge", ls.LOGIN_CLASS, "login_success", reply)
        self.assertEqual(out.returncode, 0, out.stderr)
        try:
            code = launcher.finish(timeout=60)
        except AssertionError:
            self.fail(f"{name}: the launcher stayed, hidden: {ls.tail(launcher.lines())}")
        self.assertEqual(code, 0)
        lines = launcher.lines()
        self.assertTrue(any(l.startswith(line) for l in lines), ls.tail(lines))
        self.assertIn(b"QuavGameLauncherBrisol OnClose!!!", lines)
        self.assertFalse(any(l.startswith(b"Marvane: ") for l in lines),
                         "a game ran: " + ls.tail(lines))

    def test_a_channel_port_held_by_another_program_ends_the_launcher_without_a_game(self):
        install = ls.Install("journey-port-taken")
        holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(holder.close)
        # Connections of earlier tests that linger in TIME_WAIT do not hold the port.
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            holder.bind(("127.0.0.1", 66))
        except OSError as error:
            self.fail(f"port 66 must be free for this test: {error}")
        holder.listen(1)
        launcher = self.start("wait=300;exit")
        self.log_in(launcher, install)
        self.assertEqual(launcher.finish(timeout=60), 0)
        lines = launcher.lines()
        self.assertTrue(any(l.startswith(b"StartGame, the game channel cannot listen on "
                                         b"ws://127.0.0.1:66 (") and
                            l.endswith(b"): another program holds the port; the game is not "
                                       b"started") for l in lines), ls.tail(lines))
        self.assertFalse(any(l.startswith(b"Marvane: ") for l in lines),
                         "the game was started: " + ls.tail(lines))
        self.assertIn(b"QuavGameLauncherBrisol OnClose!!!", lines)


if __name__ == "__main__":
    unittest.main()
