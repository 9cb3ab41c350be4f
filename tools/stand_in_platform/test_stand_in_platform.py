"""Self-test of the stand-in platform over real HTTP on loopback, and of the demo
package maker.

    cd tools/stand_in_platform && python3 -m unittest -v test_stand_in_platform
"""

import hashlib
import http.client
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "stand_in_platform.py")
MAKER = os.path.join(HERE, "make_demo_package.py")
KEY = "KTQB7F42C91E6A0B77RhXwqPmLoYbN4="
GAME_ID = "1000427"
QUERY = "/api/Package/getBrisolGamePackage"
FORM = "application/x-www-form-urlencoded"
SIGNATURE_7Z = b"7z\xbc\xaf\x27\x1c"


def signed(game_id=GAME_ID, stamp=None, key=KEY, order=("game_id", "time")):
    """A body signed as the launcher signs it: MD5 of the body, "&" and the key."""
    stamp = stamp or "%d%d" % (int(time.time()), 7)
    fields = {"game_id": game_id, "time": stamp}
    body = "&".join("%s=%s" % (name, fields[name]) for name in order)
    return body + "&sign=" + hashlib.md5((body + "&" + key).encode()).hexdigest()


def start_server(packages, *extra):
    process = subprocess.Popen(
        [sys.executable, SERVER, "--port", "0", "--packages", packages] + list(extra),
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    port = None
    for line in process.stdout:
        if line.startswith("PORT "):
            port = int(line.split()[1])
        if line.strip() == "READY":
            return process, port
    process.kill()
    raise AssertionError("the server ended before READY (exit code %s)" % process.wait())


class Client:
    def __init__(self, port):
        self.port = port

    def request(self, method, path, body=None, headers=None):
        """(status, headers, body); a dropped body comes back as what arrived."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            try:
                data = response.read()
            except http.client.IncompleteRead as cut:
                data = cut.partial
            return response.status, response.headers, data
        finally:
            connection.close()

    def query(self, body, content_type=FORM):
        status, _, data = self.request("POST", QUERY, body.encode(),
                                       {"Content-Type": content_type})
        return status, data

    def control(self, path, value=None):
        body = None if value is None else json.dumps(value).encode()
        status, _, data = self.request("GET" if body is None else "POST",
                                       "/control/" + path, body)
        return status, json.loads(data)

    def log(self):
        return self.control("log")[1]


class ServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="stand_in_platform_")
        generator = __import__("random").Random(5)
        cls.full = SIGNATURE_7Z + generator.randbytes(300 * 1024 - len(SIGNATURE_7Z))
        cls.update = SIGNATURE_7Z + generator.randbytes(64 * 1024)
        for name, data in (("full.7z", cls.full), ("update.7z", cls.update)):
            with open(os.path.join(cls.folder, name), "wb") as f:
                f.write(data)
        cls.process, cls.port = start_server(cls.folder)
        cls.client = Client(cls.port)

    @classmethod
    def tearDownClass(cls):
        cls.process.stdin.close()
        cls.process.stdout.close()
        cls.process.wait(timeout=10)
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        self.client.control("reset", {})

    def configure(self, **values):
        status, reply = self.client.control("config", values)
        self.assertEqual(status, 200, reply)

    def package_reply(self, **data):
        base = "http://127.0.0.1:%d/packages/" % self.port
        expected = {"package_link": base + "full.7z", "update_package_link": base + "update.7z",
                    "version_name": "1.0.0.1", "is_allow_update": "1"}
        expected.update(data)
        return {"code": 0, "msg": "success", "data": expected}

    # --- package query ---------------------------------------------------------------

    def test_signed_query_gets_the_package_reply(self):
        status, data = self.client.query(signed())
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(data), self.package_reply())

    def test_malformed_queries_are_refused(self):
        good = signed()
        cases = [
            # (what, body, content type, sign_ok in the log)
            ("wrong sign", signed(key="another key"), FORM, False),
            ("wrong game_id", signed(game_id="1000428"), FORM, True),
            ("time of 10 digits", signed(stamp="1700000000"), FORM, True),
            ("time of 14 digits", signed(stamp="17000000001234"), FORM, True),
            ("time not decimal", signed(stamp="1700000000x12"), FORM, True),
            ("fields out of order", signed(order=("time", "game_id")), FORM, True),
            ("upper-case sign", good[:-32] + good[-32:].upper(), FORM, False),
            ("no sign", good.rpartition("&sign=")[0], FORM, False),
            ("JSON content type", good, "application/json", True),
            ("form type with a charset", good, FORM + "; charset=utf-8", True),
        ]
        for what, body, content_type, sign_ok in cases:
            with self.subTest(what):
                self.client.control("reset-log", {})
                status, data = self.client.query(body, content_type)
                self.assertEqual(status, 200)
                self.assertNotEqual(json.loads(data)["code"], 0)
                [entry] = self.client.log()["queries"]
                self.assertEqual((entry["answer"], entry["sign_ok"]), ("refused", sign_ok))

    def test_query_faults(self):
        cases = [
            ("error", 200, {"code": 1001, "msg": "game closed"}),
            ("non_json", 502, None),
            ("http_500", 500, {"code": 500}),
        ]
        for fault, want_status, want_json in cases:
            with self.subTest(fault):
                self.configure(query=fault)
                status, data = self.client.query(signed())
                self.assertEqual(status, want_status)
                if want_json is None:
                    self.assertRaises(ValueError, json.loads, data)
                else:
                    reply = json.loads(data)
                    self.assertEqual({k: reply[k] for k in want_json}, want_json)
                self.assertEqual(self.client.log()["queries"][-1]["answer"], fault)

    def test_query_fault_wears_off_after_its_count(self):
        self.configure(query="error", query_times=2)
        codes = [json.loads(self.client.query(signed())[1])["code"] for _ in range(3)]
        self.assertEqual(codes, [1001, 1001, 0])
        self.assertEqual(self.client.control("config")[1]["query"], "ok")

    def test_reply_values_are_sent_verbatim(self):
        self.configure(version_name="2.0.0.7", is_allow_update=True, full="big.7z")
        reply = json.loads(self.client.query(signed())[1])
        self.assertEqual(reply, self.package_reply(
            version_name="2.0.0.7", is_allow_update=True,
            package_link="http://127.0.0.1:%d/packages/big.7z" % self.port))

    def test_config_refuses_unknown_keys_and_bad_values(self):
        for body in [{"bogus": 1}, {"query": "slow"}, {"package_fault": "burn"},
                     {"rate": -1}, {"drop_times": 0}, {"full": "../full.7z"}, [1]]:
            with self.subTest(body=body):
                self.assertEqual(self.client.control("config", body)[0], 400)
        status, _, _ = self.client.request("POST", "/control/config", b"{not json")
        self.assertEqual(status, 400)

    # --- packages --------------------------------------------------------------------

    def test_whole_package_and_head_on_one_connection(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            for method in ("HEAD", "GET", "GET"):
                connection.request(method, "/packages/full.7z")
                response = connection.getresponse()
                body = response.read()
                self.assertEqual(response.status, 200)
                self.assertEqual(response.headers["Content-Length"], str(len(self.full)))
                self.assertEqual(response.headers["Accept-Ranges"], "bytes")
                self.assertEqual(body, b"" if method == "HEAD" else self.full)
        finally:
            connection.close()

    def test_byte_ranges(self):
        size = len(self.full)
        cases = [
            ("bytes=100-", 206, "bytes 100-%d/%d" % (size - 1, size), self.full[100:]),
            ("bytes=100-199", 206, "bytes 100-199/%d" % size, self.full[100:200]),
            ("bytes=%d-" % (size - 1), 206, "bytes %d-%d/%d" % (size - 1, size - 1, size),
             self.full[-1:]),
            ("bytes=%d-" % size, 416, "bytes */%d" % size, b""),
            ("bytes=%d-" % (size + 5), 416, "bytes */%d" % size, b""),
        ]
        for header, want_status, want_range, want_body in cases:
            with self.subTest(header):
                status, headers, body = self.client.request(
                    "GET", "/packages/full.7z", headers={"Range": header})
                self.assertEqual((status, headers["Content-Range"]), (want_status, want_range))
                self.assertEqual(body, want_body)
        self.assertEqual(self.client.request("GET", "/packages/missing.7z")[0], 404)

    def test_a_server_without_ranges_sends_the_whole_file(self):
        self.configure(ranges=False)
        status, headers, body = self.client.request(
            "GET", "/packages/full.7z", headers={"Range": "bytes=100-199"})
        self.assertEqual(status, 200)
        self.assertNotIn("Accept-Ranges", headers)
        self.assertNotIn("Content-Range", headers)
        self.assertEqual(body, self.full)

    def test_corrupt_package_keeps_length_and_signature(self):
        self.configure(package_fault="corrupt")
        _, _, whole = self.client.request("GET", "/packages/full.7z")
        _, _, tail = self.client.request("GET", "/packages/full.7z",
                                         headers={"Range": "bytes=1000-"})
        self.assertEqual(len(whole), len(self.full))
        self.assertEqual(whole[:32], self.full[:32])
        self.assertTrue(all(a != b for a, b in zip(whole[32:], self.full[32:])))
        self.assertEqual(tail, whole[1000:])

    def test_throttled_body_arrives_whole(self):
        self.configure(rate=4 << 20)
        self.assertEqual(self.client.request("GET", "/packages/update.7z")[2], self.update)

    def test_hold_stops_a_body_at_its_offset_until_released(self):
        self.configure(hold_at=1000)
        got = {}
        fetch = threading.Thread(target=lambda: got.update(
            body=self.client.request("GET", "/packages/full.7z")[2]))
        fetch.start()

        def sent():
            gets = [r for r in self.client.log()["requests"] if r["method"] == "GET"]
            return gets[0]["bytes_sent"] if gets else -1

        deadline = time.monotonic() + 10
        while sent() != 1000:
            self.assertLess(time.monotonic(), deadline, f"held at {sent()}")
            time.sleep(0.02)
        self.assertTrue(fetch.is_alive(), "the body did not wait")
        self.configure(hold_at=0)
        fetch.join(timeout=10)
        self.assertEqual(got.get("body"), self.full)

    def test_drop_cuts_the_next_gets_after_n_bytes(self):
        self.configure(package_fault="drop", drop_after=1000, drop_times=2)
        self.client.request("HEAD", "/packages/full.7z")  # a probe is not cut
        sizes = [len(self.client.request("GET", "/packages/full.7z")[2]) for _ in range(3)]
        self.assertEqual(sizes, [1000, 1000, len(self.full)])
        sent = [r["bytes_sent"] for r in self.client.log()["requests"] if r["method"] == "GET"]
        self.assertEqual(sent, sizes)

    def test_log_and_its_reset(self):
        body = signed()
        self.client.query(body)
        self.client.request("GET", "/packages/update.7z", headers={"Range": "bytes=10-"})
        # The client can have the whole body before the server's thread notes its end.
        deadline = time.monotonic() + 10
        log = self.client.log()
        while log["requests"][-1]["end"] is None:
            self.assertLess(time.monotonic(), deadline, "the answer's end was never logged")
            time.sleep(0.01)
            log = self.client.log()
        stamp = body.split("&")[1][len("time="):]
        # When the query came, on the stand-in's monotonic clock.
        self.assertLessEqual(log["queries"][0].pop("time"), time.monotonic())
        self.assertEqual(log["queries"], [{
            "content_type": FORM, "body": body, "sign_ok": True, "answer": "ok",
            "fields": {"game_id": GAME_ID, "time": stamp, "sign": body[-32:]}}])
        # When the request came and when its answer was out, on the same clock.
        request = log["requests"][-1]
        came, ended = request.pop("time"), request.pop("end")
        self.assertLessEqual(came, ended)
        self.assertLessEqual(ended, time.monotonic())
        self.assertEqual(request, {
            "method": "GET", "path": "/packages/update.7z", "range": "bytes=10-",
            "status": 206, "bytes_sent": len(self.update) - 10})
        self.client.control("reset-log", {})
        self.assertEqual(self.client.log(), {"queries": [], "requests": []})

    # --- web SDK pages ---------------------------------------------------------------

    def test_login_json_is_what_the_page_sends(self):
        texts = {}
        for account in ("alice", "bob", "玩家"):
            path = "/control/login-json?account=" + urllib.parse.quote(account)
            status, _, data = self.client.request("GET", path)
            self.assertEqual(status, 200)
            texts[account] = data
            value = json.loads(data)
            self.assertEqual(sorted(value), ["login_token", "uuid"])
            self.assertRegex(value["uuid"], r"^[1-9][0-9]{4}$")
            self.assertRegex(value["login_token"], r"^[0-9a-f]{32}$")
            page = self.client.request(
                "GET", "/web-sdk/api/login?account=" + urllib.parse.quote(account) + "&_=1")
            self.assertEqual(page[2], data)
        self.assertEqual(len(set(texts.values())), 3)

    def test_login_page_calls_the_bridge(self):
        _, _, index = self.client.request("GET", "/web-sdk/index.html")
        status, headers, page = self.client.request("GET", "/web-sdk/")
        self.assertEqual((status, headers["Content-Type"].split(";")[0]), (200, "text/html"))
        self.assertEqual(page, index)
        text = page.decode("utf-8")
        for needle in ("window.external.login_success(", "window.external.close_window(",
                       "window.external.init_client(", "window.external.open_url(",
                       "function init_client_return(", "function init_device_return("):
            self.assertIn(needle, text)

    def test_pay_pages(self):
        status, _, page = self.client.request("GET", "/web-sdk/pay?order=A1&amount=4.99")
        self.assertEqual(status, 200)
        for needle in ("window.external.pay_success_close(", "window.external.pay_fail_close(",
                       "/web-sdk/paid?order="):
            self.assertIn(needle, page.decode("utf-8"))
        self.assertEqual(self.client.request("GET", "/web-sdk/paid?order=A1")[0], 200)

    def test_page_scripts_stay_within_old_ie(self):
        for path in ("/web-sdk/", "/web-sdk/pay", "/web-sdk/paid", "/web-sdk/sdk.js"):
            with self.subTest(path):
                status, _, data = self.client.request("GET", path)
                self.assertEqual(status, 200)
                text = data.decode("utf-8")
                scripts = re.findall(r"<script>(.*?)</script>", text, re.S) or [text]
                for script in scripts:
                    self.assertNotRegex(script, r"=>|\blet\s|\bconst\s|\bfetch\s*\(|`")
        self.assertEqual(self.client.request("GET", "/web-sdk/sdk.css")[0], 200)


class StopTest(unittest.TestCase):
    """Start options and the ways the server ends."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="stand_in_platform_")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def test_stdin_end_stops_a_hanging_query_and_exits_0(self):
        process, port = start_server(self.folder, "--config", '{"query": "hang"}')
        client = Client(port)
        body = signed().encode()
        held = socket.create_connection(("127.0.0.1", port), timeout=10)
        held.sendall(b"POST %s HTTP/1.1\r\nHost: x\r\nContent-Type: %s\r\n"
                     b"Content-Length: %d\r\n\r\n%s"
                     % (QUERY.encode(), FORM.encode(), len(body), body))
        for _ in range(500):  # until the server has the query
            if client.log()["queries"]:
                break
            time.sleep(0.01)
        self.assertEqual(client.log()["queries"][0]["answer"], "hang")
        process.stdin.close()
        self.assertEqual(process.wait(timeout=10), 0)
        self.assertEqual(held.recv(100), b"")  # closed without an answer
        held.close()
        process.stdout.close()

    def test_sigterm_exits_0(self):
        process, port = start_server(self.folder, "--version-name", "3.1.4.1",
                                     "--allow-update", "0", "--full", "a.7z")
        reply = json.loads(Client(port).query(signed())[1])["data"]
        self.assertEqual((reply["version_name"], reply["is_allow_update"]), ("3.1.4.1", "0"))
        self.assertTrue(reply["package_link"].endswith("/packages/a.7z"))
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(timeout=10), 0)
        process.stdin.close()
        process.stdout.close()


class DemoPackageTest(unittest.TestCase):
    def test_game_exe_at_the_archive_root(self):
        if shutil.which("7zz") is None:
            self.fail("7zz is not installed (Debian package 7zip): cannot check the package")
        folder = tempfile.mkdtemp(prefix="demo_package_")
        self.addCleanup(shutil.rmtree, folder, True)
        game = os.path.join(folder, "Game.exe")
        with open(game, "wb") as f:
            f.write(b"MZ" + bytes(1000))
        out = os.path.join(folder, "out", "full.7z")
        printed = subprocess.run(
            [sys.executable, MAKER, "--game-exe", game, "--out", out, "--extra-mib", "1",
             "--version-file"], check=True, capture_output=True, text=True).stdout
        self.assertEqual(printed.split(), [out, str(os.path.getsize(out))])
        listing = subprocess.run(["7zz", "l", "-slt", out], check=True, capture_output=True,
                                 env=dict(os.environ, LC_ALL="C.UTF-8")).stdout.decode()
        paths = set(re.findall(r"^Path = (.*)$", listing, re.M)) - {out}
        for name in ("Game.exe", "version.txt", "data/readme.txt", "data/levels/level1.dat",
                     "资源/说明.txt", "data/pack/extra.bin"):
            self.assertIn(name, paths)


if __name__ == "__main__":
    unittest.main()
