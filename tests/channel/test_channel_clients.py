"""The launcher's game-channel server against a WebSocket client nobody here wrote
(python3-autobahn): what reaches the owner, what is written to the debugger output, who
is served, and how the server starts and stops.

Needs CHANNEL_HOST (channel_host, built for this machine or for Windows) and
CHANNEL_RUNNER ("native" or "wine"); CTest sets both. Under Wine it uses the caller's
session (scripts/with-wine-session.sh) or makes its own.
"""
import asyncio
import os
import socket
import subprocess
import sys
import unittest
from pathlib import Path

import channel_harness as ch
import ws_handshake  # noqa: E402 (beside wine_harness, which channel_harness puts on the path)

HOST_EXE = os.environ.get("CHANNEL_HOST", "")
RUNNER = os.environ.get("CHANNEL_RUNNER", "native")
PROBE = str(Path(__file__).resolve().with_name("ws_probe.py"))

_wine = ch.WineForTests()


def setUpModule():
    if not HOST_EXE:
        raise AssertionError("needs CHANNEL_HOST (run through CTest)")
    if RUNNER == "wine":
        _wine.start()


def tearDownModule():
    _wine.stop()


def run(scenario):
    """Runs a client scenario (a coroutine function) to its end."""
    return asyncio.run(scenario())


class MessagesOnTheChannel(unittest.TestCase):
    """One server for the whole class, as in the launcher: each test looks only at the
    records and debugger lines that came after it started."""

    @classmethod
    def setUpClass(cls):
        cls.host = ch.Host(HOST_EXE, RUNNER)
        cls.port = cls.host.port

    @classmethod
    def tearDownClass(cls):
        cls.host.stop()
        try:
            # Natively a sanitizer's finding also shows here, as a failing exit code.
            code = cls.host.finish(timeout=30)
            if code != 0:
                raise AssertionError(f"the host ended with {code}: {cls.host.stderr()[-3000:]!r}")
        finally:
            cls.host.__exit__()

    def setUp(self):
        # The server may still be finishing the last test's connections.
        run(lambda: self.host.until(self.host.settled))
        self.records_at = len(self.host.records())
        self.debug_at = len(self.host.debug_lines())

    def new_kinds(self):
        return self.host.kinds(self.records_at)

    def new_messages(self):
        return self.host.messages(self.records_at)

    def new_debug_lines(self):
        return self.host.debug_lines(self.debug_at)

    def test_text_on_the_channel_path_reaches_the_owner_between_open_and_close(self):
        text = b'{"cmd":"game_exit"}'

        async def scenario():
            client = await ch.connect(self.port)
            client.sendMessage(text)
            await self.host.until(lambda: self.new_messages())
            await ch.close(client)
            await self.host.until(lambda: "close" in self.new_kinds())

        run(scenario)
        self.assertEqual(self.new_kinds(), ["open", "msg", "close"])
        self.assertEqual(self.new_messages(), [text])
        self.assertEqual(self.new_debug_lines(), [
            b"on_open~~~",
            b"on_msg_handler, msg->get_payload():" + text,
            b"on_msg_handler, message:" + text,  # ASCII is unchanged by the conversion
            b"on_close~~~",
        ])

    def test_utf8_text_reaches_the_owner_in_code_page_936(self):
        texts = [
            '{"cmd":"pay","param":{"url":"http://pay.invalid/?a=1&sub=2"}}',
            "支付窗口",
            '{"cmd":"notice","text":"开启游戏~！"}',
            "",
        ]

        async def scenario():
            client = await ch.connect(self.port)
            for i, text in enumerate(texts):
                client.sendMessage(text.encode("utf-8"))
                await self.host.until(lambda: len(self.new_messages()) == i + 1)
            await ch.close(client)

        run(scenario)
        self.assertEqual(self.new_messages(), [t.encode("gbk") for t in texts])
        lines = self.new_debug_lines()
        for text in texts:
            with self.subTest(text=text):
                # The debugger output is in the ANSI code page (936 here): the payload is
                # shown in it, not as raw UTF-8.
                self.assertIn(b"on_msg_handler, msg->get_payload():" + text.encode("gbk"), lines)
                self.assertIn(b"on_msg_handler, message:" + text.encode("gbk"), lines)

    def test_binary_message_reaches_the_owner_as_a_hex_dump(self):
        cases = [(b"AB", b"41 42 "), (b"\x00\xff\x10\xab", b"00 FF 10 AB "), (b"", b"")]

        async def scenario():
            client = await ch.connect(self.port)
            for i, (data, _) in enumerate(cases):
                client.sendMessage(data, isBinary=True)
                await self.host.until(lambda: len(self.new_messages()) == i + 1)
            await ch.close(client)

        run(scenario)
        self.assertEqual(self.new_messages(), [dump for _, dump in cases])
        # Only the raw payload is written for a data message.
        self.assertFalse([line for line in self.new_debug_lines()
                          if line.startswith(b"on_msg_handler, message:")])

    def test_handshakes_for_other_paths_are_refused_before_they_open(self):
        # A page connecting to another resource neither opens nor closes anything: the
        # close of a connection ends the launcher.
        paths = ["/", ch.CHANNEL_PATH + "?x=1", ch.CHANNEL_PATH + "/", "/QUAV/BRISOL", "/quav"]
        for path in paths:
            with self.subTest(path=path):
                self.assertEqual(_handshake_status(self.port, None, b"game_exit", path), 404)
        self.assertEqual(self.new_kinds(), [])
        refused = [line for line in self.new_debug_lines()
                   if line.startswith(b"WebSocketServer refused a handshake")]
        self.assertEqual(refused, [
            b'WebSocketServer refused a handshake for "%s": the channel is %s'
            % (p.encode(), ch.CHANNEL_PATH.encode()) for p in paths])
        self.assertNotIn(b"on_open~~~", self.new_debug_lines())

    def test_two_clients_at_once_each_report_their_own_open_and_close(self):
        async def scenario():
            first = await ch.connect(self.port, host="127.0.0.1")
            second = await ch.connect(self.port, host="127.0.0.1")
            await self.host.until(lambda: self.new_kinds().count("open") == 2)
            first.sendMessage(b"from the first")
            second.sendMessage(b"from the second")
            await self.host.until(lambda: len(self.new_messages()) == 2)
            await ch.close(first)
            await self.host.until(lambda: "close" in self.new_kinds())
            # The second is still served after the first has gone.
            second.sendMessage(b"second, alone")
            await self.host.until(lambda: len(self.new_messages()) == 3)
            await ch.close(second)
            await self.host.until(lambda: self.new_kinds().count("close") == 2)

        run(scenario)
        self.assertEqual(self.new_kinds(), ["open", "open", "msg", "msg", "close", "msg", "close"])
        self.assertCountEqual(self.new_messages()[:2], [b"from the first", b"from the second"])
        self.assertEqual(self.new_messages()[2], b"second, alone")

    def test_text_code_page_936_cannot_encode_is_dropped_and_the_connection_goes_on(self):
        texts = ["😀", "ไทย", "Ā", "支付 ø"]

        async def scenario():
            client = await ch.connect(self.port)
            for text in texts:
                client.sendMessage(text.encode("utf-8"))
            client.sendMessage(b"still here")
            await self.host.until(lambda: self.new_messages())
            await ch.close(client)

        run(scenario)
        self.assertEqual(self.new_messages(), [b"still here"])
        dropped = b"on_msg_handler, dropped: the text holds a character code page 936 cannot encode"
        expected = []
        for text in texts:
            # What code page 936 cannot write shows as one "?" per character.
            expected += [b"on_msg_handler, msg->get_payload():" +
                         text.encode("gbk", errors="replace"), dropped]
        lines = self.new_debug_lines()
        self.assertEqual(lines[1:1 + len(expected)], expected)

    def test_text_that_is_not_utf8_ends_only_that_connection(self):
        # The library checks UTF-8 itself and fails the connection (status 1007) before
        # the message reaches the server's handler; the server goes on serving.
        async def scenario():
            bad = await ch.connect(self.port)
            bad.sendMessage(b"\xff\xfe", isBinary=False)
            await asyncio.wait_for(asyncio.shield(bad.is_closed), 15)
            await self.host.until(lambda: "close" in self.new_kinds())
            good = await ch.connect(self.port)
            good.sendMessage(b"after the bad one")
            await self.host.until(lambda: self.new_messages())
            await ch.close(good)
            return bad

        bad = run(scenario)
        self.assertEqual(bad.remoteCloseCode, 1007)
        self.assertEqual(self.new_messages(), [b"after the bad one"])
        self.assertNotIn(b"on_msg_handler, msg->get_payload():\xff\xfe", self.new_debug_lines())

    def test_connection_ending_without_close_handshake_reports_close(self):
        async def scenario():
            client = await ch.connect(self.port)
            await self.host.until(lambda: "open" in self.new_kinds())
            client.transport.abort()  # a reset, as when the game is killed
            await self.host.until(lambda: "close" in self.new_kinds())

        run(scenario)
        self.assertEqual(self.new_kinds(), ["open", "close"])
        self.assertEqual(self.new_debug_lines(), [b"on_open~~~", b"on_close~~~"])


class StartingAndStopping(unittest.TestCase):
    def test_stop_before_run_makes_run_return_at_once(self):
        with ch.Host(HOST_EXE, RUNNER, 0, "--stop-before-run") as host:
            self.assertEqual(host.finish(timeout=30), 0)
            self.assertEqual(host.kinds(), ["returned"])
            self.assertEqual(host.debug_lines(), [b"WebSocketServer run~~~"])

    def test_stop_during_run_from_another_thread_leaves_connections_unclosed(self):
        with ch.Host(HOST_EXE, RUNNER) as host:
            port = host.port
            async def scenario():
                client = await ch.connect(port)
                await host.until(lambda: host.kinds() == ["open"])
                host.stop()
                host.stop()  # asking again changes nothing
                await host.until(lambda: "returned" in host.kinds())
                self.assertEqual(host.finish(timeout=30), 0)
                await asyncio.wait_for(asyncio.shield(client.is_closed), 15)
                return client

            client = run(scenario)
            self.assertEqual(host.kinds(), ["open", "returned"])
            # The connection ended with the process, without a close frame from the server.
            self.assertIsNone(client.remoteCloseCode)

    def test_port_taken_is_reported_and_run_returns(self):
        blockers = {
            "dual-stack wildcard": lambda port: socket.create_server(
                ("::", port), family=socket.AF_INET6, dualstack_ipv6=True),
            "IPv4 loopback": lambda port: socket.create_server(("127.0.0.1", port)),
        }
        for name, block in blockers.items():
            with self.subTest(blocker=name):
                # The blocker takes a port the system chose: nobody else can have it.
                with block(0) as blocker, \
                        ch.Host(HOST_EXE, RUNNER, blocker.getsockname()[1]) as host:
                    port = blocker.getsockname()[1]
                    self.assertEqual(host.finish(timeout=30), 0)
                    self.assertEqual(host.kinds(), ["returned"])
                    lines = host.debug_lines()
                    self.assertEqual(lines[0], b"WebSocketServer run~~~")
                    self.assertEqual(len(lines), 2, lines)
                    self.assertTrue(lines[1].startswith(
                        f"WebSocketServer listen on port {port} failed: ".encode()), lines[1])


class WhoIsServed(unittest.TestCase):
    def test_only_the_loopback_address_is_listened_on(self):
        # Other addresses of this machine are not even connected: the system refuses them,
        # nothing is accepted and closed, and no firewall would have anything to ask.
        with ch.Host(HOST_EXE, RUNNER) as host:
            port = host.port
            async def loopback_client():
                client = await ch.connect(port)
                await host.until(lambda: "open" in host.kinds())
                await ch.close(client)
                await host.until(lambda: "close" in host.kinds())

            run(loopback_client)
            for family, address in ((socket.AF_INET, "127.0.0.2"), (socket.AF_INET6, "::1")):
                with self.subTest(address=address), socket.socket(family) as probe:
                    probe.settimeout(10)
                    with self.assertRaises(ConnectionRefusedError):
                        probe.connect((address, port))
            self.assertEqual(host.kinds(), ["open", "close"])
            self.assertFalse([line for line in host.debug_lines()
                              if line.startswith(b"WebSocketServer refused")])

    def test_peer_off_the_loopback_interface_cannot_connect(self):
        reason = ch.NetworkNamespace.available()
        self.assertFalse(reason, "no second machine for the remote peer: " + str(reason))
        with ch.NetworkNamespace() as netns, ch.Host(HOST_EXE, RUNNER) as host:
            port = host.port
            # Once a loopback client is through, the server is listening.
            async def loopback_client(text):
                client = await ch.connect(port)
                client.sendMessage(text)
                await host.until(lambda: text in host.messages())
                await ch.close(client)
                await host.until(lambda: host.kinds().count("close") == host.kinds().count("open"))

            run(lambda: loopback_client(b"before"))
            url = f"ws://{netns.HOST_ADDRESS}:{port}{ch.CHANNEL_PATH}"
            probe = subprocess.run(netns.command([sys.executable, PROBE, url, "from afar"]),
                                   capture_output=True, text=True, timeout=60)
            self.assertTrue(probe.stdout.startswith("not opened:"), probe.stdout + probe.stderr)
            run(lambda: loopback_client(b"after"))

            self.assertEqual(host.messages(), [b"before", b"after"])
            self.assertEqual(host.kinds(), ["open", "msg", "close"] * 2, host.debug_lines())
            # Refused by the system: the server never saw the peer.
            self.assertIn("refused", probe.stdout.lower() + probe.stderr.lower())
            self.assertFalse([line for line in host.debug_lines()
                              if line.startswith(b"WebSocketServer refused")])
            self.assertNotIn(b"on_msg_handler, msg->get_payload():from afar",
                             host.debug_lines())

    def test_web_pages_are_refused_by_their_origin_and_the_game_is_served(self):
        # A browser lets any page open a WebSocket to 127.0.0.1 and says where the page
        # came from; the game sends no Origin. Each handshake as a browser writes it.
        cases = (
            (None, True),
            ("http://127.0.0.1", True),
            ("null", False),  # any site's sandboxed frame, a local file
            ("file://", False),
            ("chrome-extension://abcdefghijklmnopabcdefghijklmnop", False),
            ("https://evil.example", False),
            ("http://localhost.example.org", False),
            ("https://\u00e9vil.example", False),  # not ASCII: shown escaped
        )
        with ch.Host(HOST_EXE, RUNNER) as host:
            port = host.port
            run(lambda: host.until(lambda: _listening(port)))
            for origin, served in cases:
                with self.subTest(origin=origin):
                    status = _handshake_status(port, origin, b"game_exit")
                    self.assertEqual(status, 101 if served else 403)
            # The refused pages opened, said and closed nothing; the session goes on.
            async def game():
                client = await ch.connect(port)
                client.sendMessage(b"after")
                await host.until(lambda: b"after" in host.messages())
                await ch.close(client)
                await host.until(lambda: host.kinds().count("close") == 3)

            run(game)
            self.assertEqual(host.messages(), [b"game_exit"] * 2 + [b"after"])
            self.assertCountEqual(host.kinds(), ["open", "msg", "close"] * 3)
            refused = [line for line in host.debug_lines()
                       if line.startswith(b"WebSocketServer refused a handshake")]
            self.assertEqual(refused, [
                b'WebSocketServer refused a handshake from the origin "%s"' % o
                for o in (b"null", b"file://",
                          b"chrome-extension://abcdefghijklmnopabcdefghijklmnop",
                          b"https://evil.example", b"http://localhost.example.org",
                          b"https://\\xc3\\xa9vil.example")])


def _listening(port: int) -> bool:
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        return True
    except OSError:
        return False


def _handshake_status(port: int, origin, text: bytes, path: str = ch.CHANNEL_PATH) -> int:
    """Opens `path` with a browser's handshake (with `origin`, or none), sends `text` as
    one masked text frame when served, closes; the handshake's status code."""
    status, conn = ws_handshake.open_handshake(port, path, origin, timeout=15)
    with conn:
        if status == 101:
            mask = b"\x01\x02\x03\x04"
            payload = bytes(b ^ mask[i % 4] for i, b in enumerate(text))
            conn.sendall(bytes([0x81, 0x80 | len(text)]) + mask + payload)
            conn.sendall(bytes([0x88, 0x80]) + mask)  # close, no status
            conn.settimeout(15)
            try:
                while conn.recv(4096):
                    pass
            except OSError:
                pass
        return status


if __name__ == "__main__":
    unittest.main()
