"""The stand-in game (Game.exe) as the launcher's server sees it, under Wine, on the
product's port 66: it carries the configured file version, shows its "Marvane" window,
reads the launcher's command-line keys, keeps trying while nobody listens yet, sends
"pay" and "game_exit" and drops its connection.

Needs FAKE_GAME_EXE, FAKE_GAME_VERSION and CHANNEL_HOST (the Windows builds); CTest sets
them. Uses the caller's Wine session (scripts/with-wine-session.sh) or makes its own.
"""
import asyncio
import errno
import json
import os
import socket
import struct
import time
import unittest

import channel_harness as ch
import wine_harness as wh

GAME_EXE = os.environ.get("FAKE_GAME_EXE", "")
GAME_VERSION = os.environ.get("FAKE_GAME_VERSION", "")
HOST_EXE = os.environ.get("CHANNEL_HOST", "")
PRODUCT_PORT = 66

_wine = ch.WineForTests()


def setUpModule():
    if GAME_EXE:
        _wine.start()


def tearDownModule():
    _wine.stop()


def fixed_file_version(exe_path):
    """The four parts of the fixed file version in an executable's version resource."""
    with open(exe_path, "rb") as f:
        data = f.read()
    at = data.find(struct.pack("<I", 0xFEEF04BD))  # VS_FIXEDFILEINFO's signature
    if at < 0:
        raise AssertionError(f"{exe_path} has no version resource")
    _, _, ms, ls = struct.unpack_from("<IIII", data, at)
    return ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF


def port_is_free(port):
    try:
        socket.create_server(("::", port), family=socket.AF_INET6, dualstack_ipv6=True).close()
        return True
    except OSError as error:
        if error.errno == errno.EADDRINUSE:
            return False
        raise


class StandInGame(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not (GAME_EXE and HOST_EXE):
            raise AssertionError("needs FAKE_GAME_EXE and CHANNEL_HOST (run through CTest)")

    def test_file_version_is_the_one_set_at_build_time(self):
        expected = tuple(int(part) for part in GAME_VERSION.split("."))
        self.assertEqual(fixed_file_version(GAME_EXE), expected)

    def test_game_started_before_the_server_connects_sends_and_drops(self):
        # The game's address names the product's port; it cannot be moved for a test.
        self.assertTrue(port_is_free(PRODUCT_PORT),
                        f"port {PRODUCT_PORT} is in use by another program on this machine")
        pay_url = "https://pay.example.invalid/order?x=1&sub=9"
        keys = ",".join([
            "web_socket!=!ws://127.0.0.1:66/quav/brisol", "uid!=!10086",
            "login_token!=!tok-3f9a", "device!=!0d8c4a52-93e1-4f6b-a2c7-5be1f0c93d14",
            f"actions!=!pay={pay_url};exit;wait=3000;drop;wait=500;quit",
        ])
        # The launcher starts the game without waiting for its server to listen.
        game = wh.start_windows_program(GAME_EXE, keys)
        try:
            # The game has tried once and found nobody listening.
            deadline = time.monotonic() + 60
            while not any(l.startswith(b"Marvane: cannot connect yet to ws://127.0.0.1:66/")
                          for l in game.debug_lines()):
                self.assertLess(time.monotonic(), deadline, "the game never tried to connect")
                self.assertIsNone(game.poll(), "the game ended")
                time.sleep(0.05)
            with ch.Host(HOST_EXE, "wine", PRODUCT_PORT) as host:
                asyncio.run(host.until(lambda: len(host.messages()) == 2, timeout=60))
                self.assertIsNotNone(wh.find_window("Marvane"),
                                     "no window titled Marvane while the game runs")
                asyncio.run(host.until(lambda: "close" in host.kinds(), timeout=30))
                self.assertEqual(game.finish(timeout=30).returncode, 0)

                self.assertEqual(host.kinds(), ["open", "msg", "msg", "close"])
                pay, exit_ = (json.loads(m.decode("gbk")) for m in host.messages())
                self.assertEqual(pay, {"cmd": "pay", "param": {"url": pay_url}})
                self.assertEqual(exit_, {"cmd": "game_exit"})
                host.stop()
                self.assertEqual(host.finish(), 0)
            game_lines = game.debug_lines()
            self.assertTrue(game_lines[0].startswith(b"Marvane: command line: "), game_lines[0])
            self.assertEqual(game_lines[1],
                             b"Marvane: started with web_socket=ws://127.0.0.1:66/quav/brisol "
                             b"uid=10086 login_token=tok-3f9a "
                             b"device=0d8c4a52-93e1-4f6b-a2c7-5be1f0c93d14")
            self.assertIn(b"Marvane: connected to ws://127.0.0.1:66/quav/brisol", game_lines)
            self.assertEqual(game_lines[-1], b"Marvane: ended")
        finally:
            if game.poll() is None:
                game.kill()
                game.wait()


if __name__ == "__main__":
    unittest.main()
