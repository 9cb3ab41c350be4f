#!/usr/bin/env python3
"""Loopback HTTP server standing in for the platform's web service and the package
download servers in the web-service client's tests.

    sdk_test_server.py [--tls-dir DIR]              serve; print the ports, then READY
    sdk_test_server.py [--tls-dir DIR] -- CMD ...   serve while CMD runs; exit with its code

It prints "PORT <n>" (and with --tls-dir "TLS_PORT <n>" and "CA <file>": a certificate
authority made for the run and a server certificate it signed for the name "localhost"),
then "READY". It stops when its standard input closes. CMD finds the plain server's
address in SDK_TEST_SERVER.

Files (GET, HEAD): /file?size=N[&seed=S][&length=0][&ranges=0][&drop=N&drops=K][&rate=B][&id=X]
                        [&status=C&status_from=N[&status_times=K]][&hold=N&holds=K][&head=C]
  Content: byte i is PATTERN(seed)[i % PERIOD] (see pattern()); nothing is stored, so
  sizes beyond 4 GiB cost nothing. length=0 sends no Content-Length (the end of the body
  is the end of the connection); ranges=0 ignores Range headers, ranges=open answers a
  range with 206 from its start to the end of the file; drop/drops cuts the
  connection after N body bytes in the first K GETs with this id; rate throttles the body
  to B bytes per second; hold/holds makes the first K HEADs and the first K GETs with this id
  fall silent and stay open until the client gives up: a HEAD before it answers, a GET
  after its headers and N body bytes.
  head=C answers every HEAD with status C and no body (a server that refuses HEAD).
  status answers GETs number N on (the size probe is 0) with status C, K of them (all if
  K is 0 or missing).
  /hang accepts the request and never answers (until the client gives up).
  /control/requests?id=X lists the file requests seen for id X: [{"method", "range"}].

Package query: POST /api/Package/getBrisolGamePackage
  Checks the "sign" field: the MD5 of the body before "&sign=", then "&" and the signing
  key. A wrong one is answered 403 {"code": 403, "msg": "sign mismatch"}. Otherwise the
  reply is the next one queued with POST /control/reply {"status": n, "body": text}, or,
  with none queued, a success naming version 1.0.0.5.
  /control/queries lists the queries seen: [{"content_type", "body", "sign_ok"}].
POST /echo answers with the request body as it arrived.

Proxy (PROXY_PORT, SDK_TEST_PROXY_PORT): an HTTP proxy on loopback as players' networks
have them: CONNECT opens a tunnel (for https), an absolute address in the request line is
forwarded (plain http). /control/proxied on the plain server lists what it carried:
[{"method", "target"}]. POST /control/proxy-auth {"mode": m} makes it ask who the client
is, as proxies of schools and offices do: "refuse" answers every request 407 with
"Proxy-Authenticate: Negotiate" and "Proxy-Authenticate: NTLM", "accept" does so only for
requests without a Proxy-Authorization line, "off" (the start) asks nothing. GET
/control/proxy-auth lists the first word of each Proxy-Authorization line seen.
"""

import argparse
import hashlib
import http.client
import http.server
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

SIGN_KEY = "KTQB7F42C91E6A0B77RhXwqPmLoYbN4="
PERIOD = 65521  # prime: a wrong offset shows as wrong bytes unless off by a multiple
CHUNK = 1 << 20

DEFAULT_REPLY = {
    "code": 0,
    "msg": "",
    "data": {
        "package_link": "http://127.0.0.1/full.7z",
        "update_package_link": "http://127.0.0.1/update.7z",
        "version_name": "1.0.0.5",
        "is_allow_update": "1",
    },
}

_patterns = {}
_patterns_lock = threading.Lock()


def pattern(seed):
    """PERIOD bytes, repeated so that any CHUNK-long slice starting inside the first
    PERIOD bytes exists: byte j = (j * 131 + j // 251 + seed) mod 256."""
    with _patterns_lock:
        if seed not in _patterns:
            one = bytes(((j * 131 + j // 251 + seed) & 0xFF) for j in range(PERIOD))
            _patterns[seed] = one * (CHUNK // PERIOD + 2)
        return _patterns[seed]


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.file_requests = {}  # id -> [{"method", "range"}]
        self.gets = {}  # id -> number of GETs served
        self.holds = {}  # (id, is HEAD) -> number of requests held silent
        self.replies = []  # queued package query replies
        self.queries = []
        self.proxied = []  # [{"method", "target"}] carried by the proxy
        self.proxy_auth = "off"
        self.proxy_auth_seen = []  # the scheme word of each Proxy-Authorization line


STATE = State()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        if os.environ.get("SDK_TEST_SERVER_VERBOSE"):
            sys.stderr.write("sdk_test_server: " + (fmt % args) + "\n")

    # --- plumbing ------------------------------------------------------------------

    def _query(self):
        parsed = urllib.parse.urlsplit(self.path)
        return parsed.path, dict(urllib.parse.parse_qsl(parsed.query))

    def _body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def _reply(self, status, body, content_type="application/json"):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    # --- routes ----------------------------------------------------------------------

    def do_HEAD(self):
        path, query = self._query()
        if path == "/file":
            self._serve_file(query, head=True)
        else:
            self._reply(404, "")

    def do_GET(self):
        path, query = self._query()
        if path == "/file":
            self._serve_file(query, head=False)
        elif path == "/hang":
            self._hang()
        elif path == "/control/requests":
            with STATE.lock:
                seen = list(STATE.file_requests.get(query.get("id", ""), []))
            self._reply(200, json.dumps(seen))
        elif path == "/control/queries":
            with STATE.lock:
                seen = list(STATE.queries)
            self._reply(200, json.dumps(seen))
        elif path == "/control/proxied":
            with STATE.lock:
                seen = list(STATE.proxied)
            self._reply(200, json.dumps(seen))
        elif path == "/control/proxy-auth":
            with STATE.lock:
                seen = list(STATE.proxy_auth_seen)
            self._reply(200, json.dumps(seen))
        else:
            self._reply(404, "<html><body>not found</body></html>", "text/html")

    def do_POST(self):
        path, _ = self._query()
        body = self._body()
        if path == "/api/Package/getBrisolGamePackage":
            self._package_query(body)
        elif path == "/control/reply":
            reply = json.loads(body)
            with STATE.lock:
                STATE.replies.append(reply)
            self._reply(200, "{}")
        elif path == "/echo":
            self._reply(200, body, "application/octet-stream")
        elif path == "/control/proxy-auth":
            mode = json.loads(body)["mode"]
            with STATE.lock:
                STATE.proxy_auth = mode
                STATE.proxy_auth_seen = []
            self._reply(200, "{}")
        else:
            self._reply(404, "<html><body>not found</body></html>", "text/html")

    def _package_query(self, body):
        text = body.decode("latin-1")
        signed, sep, sign = text.rpartition("&sign=")
        expected = hashlib.md5((signed + "&" + SIGN_KEY).encode("latin-1")).hexdigest()
        sign_ok = bool(sep) and sign == expected
        with STATE.lock:
            STATE.queries.append({
                "content_type": self.headers.get("Content-Type", ""),
                "body": text,
                "sign_ok": sign_ok,
            })
            reply = STATE.replies.pop(0) if sign_ok and STATE.replies else None
        if not sign_ok:
            self._reply(403, json.dumps({"code": 403, "msg": "sign mismatch"}))
        elif reply is None:
            self._reply(200, json.dumps(DEFAULT_REPLY))
        else:
            self._reply(reply.get("status", 200), reply.get("body", ""),
                        reply.get("content_type", "application/json"))

    def _fall_silent(self):
        # Neither an answer nor a close: only the client's own limit ends this request
        # (a client without one waits here until the test's own time-out).
        self.close_connection = True
        while True:
            try:
                if self.connection.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) == b"":
                    return
            except BlockingIOError:
                pass
            except OSError:
                return
            time.sleep(0.05)

    def _hang(self):
        # Accepted and read, never answered: waits until the client gives up (or a
        # minute passes) so a client's time limits can be seen to work.
        self.close_connection = True
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if self.connection.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) == b"":
                return
            time.sleep(0.05)

    def _serve_file(self, query, head):
        size = int(query["size"])
        seed = int(query.get("seed", "0"))
        with_length = query.get("length", "1") != "0"
        ranges = query.get("ranges", "1") != "0"
        open_ranges = query.get("ranges") == "open"
        drop = int(query.get("drop", "-1"))
        drops = int(query.get("drops", "0"))
        rate = int(query.get("rate", "0"))
        file_id = query.get("id", "")
        hold = int(query.get("hold", "-1"))
        holds = int(query.get("holds", "0"))
        range_header = self.headers.get("Range")
        with STATE.lock:
            STATE.file_requests.setdefault(file_id, []).append(
                {"method": self.command, "range": range_header})
            served = STATE.gets.get(file_id, 0)
            if not head:
                STATE.gets[file_id] = served + 1
            held = STATE.holds.get((file_id, head), 0)
            silent = hold >= 0 and held < holds
            if silent:
                STATE.holds[(file_id, head)] = held + 1
        if silent and head:
            self._fall_silent()
            return
        if head and query.get("head"):
            self._reply(int(query["head"]), "")
            return
        cut = (not head) and drop >= 0 and served < drops
        # status/status_from/status_times: GETs from number status_from on (the size probe
        # is number 0) are answered with that status, status_times of them (all if 0).
        fail_status = int(query.get("status", "0"))
        fail_from = int(query.get("status_from", "0"))
        fail_times = int(query.get("status_times", "0"))
        if (not head and fail_status and served >= fail_from
                and (fail_times == 0 or served < fail_from + fail_times)):
            self._reply(fail_status, "<html><body>%d</body></html>" % fail_status, "text/html")
            return

        start, end, status = 0, size, 200
        if range_header and ranges:
            first, _, last = range_header.replace("bytes=", "").partition("-")
            start = int(first)
            end = min(size, int(last) + 1) if last and not open_ranges else size
            if start >= size:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % size)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            status = 206
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        if ranges:
            self.send_header("Accept-Ranges", "bytes")
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end - 1, size))
        if with_length:
            self.send_header("Content-Length", str(end - start))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if head:
            return
        limit = end if not cut else min(end, start + drop)
        if silent:
            limit = min(end, start + hold)
        try:
            self._send_pattern(seed, start, limit, rate)
            if silent:
                self.wfile.flush()
                self._fall_silent()
                return
            if cut:
                self.wfile.flush()
                self.connection.shutdown(socket.SHUT_RDWR)
                self.close_connection = True
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            # The client went away (a header-only probe, a slice time-out): normal here.
            self.close_connection = True

    def _send_pattern(self, seed, start, end, rate):
        data = memoryview(pattern(seed))
        step = CHUNK if rate <= 0 else max(1, rate // 20)
        began = time.monotonic()
        offset = start
        while offset < end:
            n = min(step, end - offset)
            at = offset % PERIOD
            self.wfile.write(data[at:at + n])
            offset += n
            if rate > 0:
                due = began + (offset - start) / rate
                delay = due - time.monotonic()
                if delay > 0:
                    time.sleep(delay)


class ProxyHandler(http.server.BaseHTTPRequestHandler):
    """A forwarding proxy: tunnels for CONNECT, one forwarded request per plain one."""
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        if os.environ.get("SDK_TEST_SERVER_VERBOSE"):
            sys.stderr.write("sdk_test_proxy: " + (fmt % args) + "\n")

    def _seen(self):
        with STATE.lock:
            STATE.proxied.append({"method": self.command, "target": self.path})

    def _signed_in(self):
        """False, with the 407 answer sent, when the proxy asks who the client is."""
        header = self.headers.get("Proxy-Authorization")
        with STATE.lock:
            mode = STATE.proxy_auth
            if header:
                STATE.proxy_auth_seen.append(header.split(" ", 1)[0])
        if mode == "off" or (mode == "accept" and header):
            return True
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        self.send_response(407, "Proxy Authentication Required")
        self.send_header("Proxy-Authenticate", "Negotiate")
        self.send_header("Proxy-Authenticate", "NTLM")
        self.send_header("Content-Length", "0")
        self.end_headers()
        return False

    def do_CONNECT(self):
        if not self._signed_in():
            return
        self._seen()
        host, _, port = self.path.rpartition(":")
        try:
            upstream = socket.create_connection((host, int(port)), timeout=30)
        except OSError:
            self.send_error(502)
            return
        self.send_response(200, "Connection established")
        self.end_headers()
        self.close_connection = True
        client = self.connection

        def pump(source, target):
            try:
                while True:
                    data = source.recv(65536)
                    if not data:
                        break
                    target.sendall(data)
            except OSError:
                pass
            finally:
                for end in (source, target):
                    try:
                        end.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass

        back = threading.Thread(target=pump, args=(upstream, client), daemon=True)
        back.start()
        pump(client, upstream)
        back.join(30)
        upstream.close()

    def _forward(self):
        if not self._signed_in():
            return
        self._seen()
        parts = urllib.parse.urlsplit(self.path)
        if parts.scheme != "http" or not parts.hostname:
            self.send_error(400)
            return
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else None
        headers = {k: v for k, v in self.headers.items()
                   if k.lower() not in ("proxy-connection", "connection", "host")}
        upstream = http.client.HTTPConnection(parts.hostname, parts.port or 80, timeout=30)
        path = parts.path + ("?" + parts.query if parts.query else "")
        upstream.request(self.command, path or "/", body=body, headers=headers)
        answer = upstream.getresponse()
        data = answer.read()
        self.send_response(answer.status, answer.reason)
        for key, value in answer.getheaders():
            if key.lower() not in ("connection", "transfer-encoding", "content-length"):
                self.send_header(key, value)
        # A HEAD's answer names the length of the body a GET would get, as the server said.
        length = answer.getheader("Content-Length") if self.command == "HEAD" else None
        self.send_header("Content-Length", length if length is not None else str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)
        upstream.close()

    do_GET = do_POST = do_HEAD = _forward


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64


def make_certificates(folder):
    """A certificate authority and a server certificate for "localhost" signed by it."""
    os.makedirs(folder, exist_ok=True)
    ca_key, ca_cert = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr, cert = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(folder, "server.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n")

    def run(*args):
        subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca_cert,
        "-days", "2", "-subj", "/CN=sdk test authority")
    run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
        "-subj", "/CN=localhost")
    run("x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key, "-CAcreateserial",
        "-out", cert, "-days", "2", "-extfile", ext)
    # The server presents its whole chain, as real servers present their intermediates.
    chain = os.path.join(folder, "server-chain.pem")
    with open(chain, "w") as out:
        for part in (cert, ca_cert):
            with open(part) as f:
                out.write(f.read())
    return ca_cert, chain, key


def serve(server):
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    return thread


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tls-dir")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    plain = Server(("127.0.0.1", 0), Handler)
    serve(plain)
    proxy = Server(("127.0.0.1", 0), ProxyHandler)
    serve(proxy)
    lines = ["PORT %d" % plain.server_address[1], "PROXY_PORT %d" % proxy.server_address[1]]
    if args.tls_dir:
        ca_cert, cert, key = make_certificates(args.tls_dir)
        secure = Server(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        secure.socket = context.wrap_socket(secure.socket, server_side=True)
        serve(secure)
        lines += ["TLS_PORT %d" % secure.server_address[1], "CA " + ca_cert]

    if command:
        env = dict(os.environ, SDK_TEST_SERVER="http://127.0.0.1:%d" % plain.server_address[1],
                   SDK_TEST_PROXY_PORT=str(proxy.server_address[1]))
        if args.tls_dir:
            env["SDK_TEST_TLS_PORT"] = str(secure.server_address[1])
            env["SDK_TEST_CA"] = os.path.abspath(ca_cert)
        sys.exit(subprocess.call(command, env=env))

    print("\n".join(lines + ["READY"]), flush=True)
    # Ends with the parent: its end of the standard input closes when it exits.
    sys.stdin.read()


if __name__ == "__main__":
    main()
