#!/usr/bin/env python3
"""Stand-in for the game platform: its package query, its package download server and
its web SDK pages (login and pay), on loopback, with faults that tests switch on.

    stand_in_platform.py [--port N] [--packages DIR] [--version-name V]
                         [--allow-update 0|1] [--full NAME] [--update NAME]
                         [--game-id ID] [--sign-key KEY] [--config JSON] [--ignore-stdin]

Prints "PORT <n>" and then "READY" once listening. Stops on SIGTERM, SIGINT, or when
its standard input closes (unless stdin is a terminal or /dev/null, or --ignore-stdin).
See README.md beside this file for the routes, the control API and the faults.
"""

import argparse
import email.utils
import hashlib
import http.server
import json
import os
import re
import signal
import socket
import stat
import sys
import threading
import time
import urllib.parse

DEFAULT_PORT = 18080
DEFAULT_GAME_ID = "1000427"
DEFAULT_SIGN_KEY = "KTQB7F42C91E6A0B77RhXwqPmLoYbN4="
QUERY_PATH = "/api/Package/getBrisolGamePackage"
FORM_TYPE = "application/x-www-form-urlencoded"
CHUNK = 1 << 20

# The body exactly as the launcher composes it: parameters in name order, then the time
# stamp (seconds followed by 1-3 millisecond digits), then the signature.
FORM_RE = re.compile(r"^game_id=([^&]*)&time=([^&]*)&sign=([^&]*)$")
TIME_RE = re.compile(r"^[0-9]{11,13}$")
SIGN_RE = re.compile(r"^[0-9a-f]{32}$")

QUERY_FAULTS = ("ok", "error", "non_json", "http_500", "hang")
PACKAGE_FAULTS = ("none", "corrupt", "drop")

# Damaged packages keep their first bytes (the 7z signature header is 32 bytes), so the
# launcher takes the file for an archive and only the extraction finds the damage.
CORRUPT_FROM = 32
CORRUPT_TABLE = bytes(b ^ 0x5A for b in range(256))

WEB_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "web_sdk")
# Page routes under /web-sdk/ and the file behind each; anything else there is a 404.
WEB_ROUTES = {
    "": "index.html",
    "index.html": "index.html",
    "pay": "pay.html",
    "pay.html": "pay.html",
    "paid": "paid.html",
    "paid.html": "paid.html",
    "sdk.css": "sdk.css",
    "sdk.js": "sdk.js",
}
WEB_TYPES = {".html": "text/html; charset=utf-8", ".css": "text/css; charset=utf-8",
             ".js": "text/javascript; charset=utf-8"}

STOP = threading.Event()


def login_json(account):
    """The login result the pages hand to login_success for an account: a player id of
    five digits and a 32-digit token, both fixed by the account name."""
    digest = hashlib.md5(("stand-in player|" + account).encode("utf-8")).hexdigest()
    uuid = str(10001 + int(digest[:8], 16) % 89999)
    token = hashlib.md5(("stand-in token|" + account).encode("utf-8")).hexdigest()
    return json.dumps({"uuid": uuid, "login_token": token})


def query_text(query, name, default=""):
    values = query.get(name)
    return values[0] if values else default


class Config:
    """What the server answers; changed at run time through /control/config."""

    def __init__(self, args):
        self.values = {
            "version_name": args.version_name,
            "is_allow_update": "1" if args.allow_update else "0",
            "full": args.full,
            "update": args.update,
            "game_id": args.game_id,
            "sign_key": args.sign_key,
            "query": "ok",
            "query_times": None,
            "package_fault": "none",
            "drop_after": 0,
            "drop_times": 1,
            "rate": 0,
            "hold_at": 0,
            # False: the package server ignores Range headers, as some CDNs and proxies do.
            "ranges": True,
        }

    @staticmethod
    def check(changes):
        """Returns an error text for a change set that cannot apply, else None."""
        if not isinstance(changes, dict):
            return "expected a JSON object"
        for key, value in changes.items():
            if key not in CONFIG_CHECKS:
                return "unknown key: %s" % key
            if not CONFIG_CHECKS[key](value):
                return "bad value for %s: %s" % (key, json.dumps(value))
        return None


def _is_int(value, least):
    return isinstance(value, int) and not isinstance(value, bool) and value >= least


def _is_name(value):
    return (isinstance(value, str) and value not in ("", ".", "..")
            and "/" not in value and "\\" not in value)


CONFIG_CHECKS = {
    "version_name": lambda v: isinstance(v, str),
    # Sent verbatim: tests also try the integer 1, true and other spellings.
    "is_allow_update": lambda v: True,
    "full": _is_name,
    "update": _is_name,
    "game_id": lambda v: isinstance(v, str) and v != "",
    "sign_key": lambda v: isinstance(v, str),
    "query": lambda v: v in QUERY_FAULTS,
    "query_times": lambda v: v is None or _is_int(v, 0),
    "package_fault": lambda v: v in PACKAGE_FAULTS,
    "drop_after": lambda v: _is_int(v, 0),
    "drop_times": lambda v: _is_int(v, 1),
    "rate": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool) and v >= 0,
    "hold_at": lambda v: _is_int(v, 0),
    "ranges": lambda v: isinstance(v, bool),
}


class State:
    def __init__(self, args, packages):
        self.lock = threading.Lock()
        self.packages = packages
        self.config = Config(args)
        self.initial = dict(self.config.values)
        self.drops_left = 0
        self.queries = []
        self.requests = []

    def apply(self, changes):
        with self.lock:
            values = self.config.values
            values.update(changes)
            # A new fault starts with its own count: K queries, or drop_times GETs.
            if "query" in changes and "query_times" not in changes:
                values["query_times"] = None
            if "package_fault" in changes or "drop_times" in changes:
                self.drops_left = values["drop_times"]
            return dict(values)

    def take_query_answer(self):
        """The answer for the next accepted query; a counted fault wears off."""
        with self.lock:
            values = self.config.values
            answer = values["query"]
            if answer != "ok" and values["query_times"] is not None:
                if values["query_times"] <= 0:
                    answer = values["query"] = "ok"
                    values["query_times"] = None
                else:
                    values["query_times"] -= 1
                    if values["query_times"] == 0:
                        values["query"] = "ok"
                        values["query_times"] = None
            return answer

    def take_package_fault(self, is_get):
        """(fault, drop_after, rate) for one package response."""
        with self.lock:
            values = self.config.values
            fault = values["package_fault"]
            if fault == "drop":
                if not is_get:
                    fault = "none"
                elif self.drops_left > 0:
                    self.drops_left -= 1
                    if self.drops_left == 0:
                        values["package_fault"] = "none"
                else:
                    fault = values["package_fault"] = "none"
            return fault, values["drop_after"], values["rate"]


STATE = None  # set by main() or by make_server()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "StandInPlatform/1.0"

    def log_message(self, fmt, *args):
        if os.environ.get("STAND_IN_PLATFORM_VERBOSE"):
            sys.stderr.write("stand_in_platform: " + (fmt % args) + "\n")

    # --- plumbing ------------------------------------------------------------------

    def _split(self):
        parsed = urllib.parse.urlsplit(self.path)
        return parsed.path, urllib.parse.parse_qs(parsed.query, keep_blank_values=True)

    def _body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            parts = []
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(parts)
                parts.append(self.rfile.read(size))
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def _log_request(self, status):
        """Adds the request to the log and returns its entry, so that the byte count
        can grow while the body goes out."""
        # Times on the monotonic clock, as the queries': benchmarks read a transfer's
        # length from the server's side. "end" stays null until the answer is out.
        entry = {"method": self.command, "path": self.path,
                 "range": self.headers.get("Range"), "status": status, "bytes_sent": 0,
                 "time": time.monotonic(), "end": None}
        with STATE.lock:
            STATE.requests.append(entry)
        return entry

    @staticmethod
    def _log_end(entry):
        with STATE.lock:
            entry["end"] = time.monotonic()

    def _reply(self, status, body, content_type="application/json", log=True, extra=()):
        if isinstance(body, str):
            body = body.encode("utf-8")
        entry = self._log_request(status) if log else None
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            if entry is not None:
                with STATE.lock:
                    entry["bytes_sent"] = len(body)
            self.wfile.write(body)
        if entry is not None:
            self._log_end(entry)

    def _json(self, status, value, log=False):
        self._reply(status, json.dumps(value), log=log)

    def _not_found(self, log=True):
        self._reply(404, "<html><body><h1>404 Not Found</h1></body></html>",
                    "text/html; charset=utf-8", log=log)

    # --- routes ----------------------------------------------------------------------

    def do_HEAD(self):
        path, _ = self._split()
        if path.startswith("/packages/"):
            self._serve_package(path, head=True)
        elif path.startswith("/web-sdk/"):
            self._serve_page(path)
        else:
            self._not_found()

    def do_GET(self):
        path, query = self._split()
        if path.startswith("/packages/"):
            self._serve_package(path, head=False)
        elif path == "/web-sdk/api/login":
            self._reply(200, login_json(query_text(query, "account")))
        elif path.startswith("/web-sdk/"):
            self._serve_page(path)
        elif path == "/web-sdk":
            self._reply(301, "", "text/plain", extra=[("Location", "/web-sdk/")])
        elif path == "/control/log":
            with STATE.lock:
                log = {"queries": [dict(q) for q in STATE.queries],
                       "requests": [dict(r) for r in STATE.requests]}
            self._json(200, log)
        elif path == "/control/config":
            with STATE.lock:
                values = dict(STATE.config.values)
            self._json(200, values)
        elif path == "/control/login-json":
            self._reply(200, login_json(query_text(query, "account")), log=False)
        else:
            self._not_found()

    def do_POST(self):
        path, _ = self._split()
        body = self._body()
        if path == QUERY_PATH:
            self._package_query(body)
        elif path == "/control/config":
            try:
                changes = json.loads(body.decode("utf-8"))
            except ValueError as error:
                self._json(400, {"error": "not JSON: %s" % error})
                return
            problem = Config.check(changes)
            if problem:
                self._json(400, {"error": problem})
            else:
                self._json(200, STATE.apply(changes))
        elif path == "/control/reset-log":
            with STATE.lock:
                STATE.queries.clear()
                STATE.requests.clear()
            self._json(200, {})
        elif path == "/control/reset":
            with STATE.lock:
                STATE.queries.clear()
                STATE.requests.clear()
                STATE.config.values = dict(STATE.initial)
                STATE.drops_left = STATE.initial["drop_times"]
            self._json(200, dict(STATE.initial))
        else:
            self._not_found()

    # --- package query ---------------------------------------------------------------

    def _check_query(self, content_type, text, values):
        """None when the form is the one the launcher sends, else (code, msg)."""
        if content_type.strip().lower() != FORM_TYPE:
            return 1002, "bad content type"
        form = FORM_RE.match(text)
        if not form:
            return 1002, "bad parameters"
        game_id, stamp, sign = form.groups()
        if game_id != values["game_id"]:
            return 1002, "unknown game_id"
        if not TIME_RE.match(stamp):
            return 1002, "bad time"
        if not SIGN_RE.match(sign):
            return 1003, "sign error"
        return None

    def _package_query(self, body):
        text = body.decode("latin-1")
        content_type = self.headers.get("Content-Type", "")
        with STATE.lock:
            values = dict(STATE.config.values)
        signed, sep, sign = text.rpartition("&sign=")
        expected = hashlib.md5(
            (signed + "&" + values["sign_key"]).encode("latin-1")).hexdigest()
        sign_ok = bool(sep) and sign == expected
        refusal = self._check_query(content_type, text, values)
        if refusal is None and not sign_ok:
            refusal = (1003, "sign error")
        answer = "refused" if refusal else STATE.take_query_answer()
        record = {
            "content_type": content_type,
            "body": text,
            "fields": dict(urllib.parse.parse_qsl(text, keep_blank_values=True)),
            "sign_ok": sign_ok,
            "answer": answer,
            # Seconds on the monotonic clock: tests read the pauses between queries.
            "time": time.monotonic(),
        }
        if refusal:
            record["msg"] = refusal[1]
        with STATE.lock:
            STATE.queries.append(record)

        if refusal:
            self._reply(200, json.dumps({"code": refusal[0], "msg": refusal[1]}))
        elif answer == "error":
            self._reply(200, json.dumps({"code": 1001, "msg": "game closed"}))
        elif answer == "non_json":
            self._reply(502, "<html><head><title>502 Bad Gateway</title></head><body>"
                        "<h1>502 Bad Gateway</h1><hr><p>nginx</p></body></html>",
                        "text/html; charset=utf-8")
        elif answer == "http_500":
            self._reply(500, json.dumps({"code": 500, "msg": "internal server error"}))
        elif answer == "hang":
            self._log_request(None)
            # Holds the connection without a word until the server stops.
            while not STOP.wait(0.2):
                pass
            self.close_connection = True
        else:
            port = self.server.server_address[1]
            base = "http://127.0.0.1:%d/packages/" % port
            self._reply(200, json.dumps({
                "code": 0,
                "msg": "success",
                "data": {
                    "package_link": base + urllib.parse.quote(values["full"]),
                    "update_package_link": base + urllib.parse.quote(values["update"]),
                    "version_name": values["version_name"],
                    "is_allow_update": values["is_allow_update"],
                },
            }))

    # --- packages --------------------------------------------------------------------

    def _package_file(self, path):
        name = urllib.parse.unquote(path[len("/packages/"):])
        if not STATE.packages or not _is_name(name) or name.startswith("."):
            return None
        full = os.path.join(STATE.packages, name)
        try:
            return full if stat.S_ISREG(os.stat(full).st_mode) else None
        except OSError:
            return None

    def _byte_range(self, size):
        """(start, end) of the requested slice, "unsatisfiable", or None for the whole
        file. Only one range is honoured; anything else gets the whole file."""
        header = self.headers.get("Range")
        if not header:
            return None
        match = re.match(r"^\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*$", header)
        if not match or match.group(1) == match.group(2) == "":
            return None
        first, last = match.groups()
        if first == "":  # the last N bytes
            count = int(last)
            if count == 0:
                return "unsatisfiable"
            return max(0, size - count), size
        start = int(first)
        end = size if last == "" else int(last) + 1
        if last != "" and end <= start:
            return None
        if start >= size:
            return "unsatisfiable"
        return start, min(end, size)

    def _serve_package(self, path, head):
        full = self._package_file(path)
        if full is None:
            self._not_found()
            return
        try:
            source = open(full, "rb")
        except OSError:
            self._not_found()
            return
        with source:
            facts = os.fstat(source.fileno())
            size = facts.st_size
            with STATE.lock:
                ranges = STATE.config.values["ranges"]
            wanted = self._byte_range(size) if ranges else None
            if wanted == "unsatisfiable":
                self._reply(416, "", "text/plain",
                            extra=[("Content-Range", "bytes */%d" % size)])
                return
            fault, drop_after, rate = STATE.take_package_fault(not head)
            start, end = wanted if wanted else (0, size)
            status = 206 if wanted else 200
            entry = self._log_request(status)
            self.send_response(status)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Last-Modified",
                             email.utils.formatdate(facts.st_mtime, usegmt=True))
            if ranges:
                self.send_header("Accept-Ranges", "bytes")
            if status == 206:
                self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end - 1, size))
            self.send_header("Content-Length", str(end - start))
            self.end_headers()
            if head:
                self._log_end(entry)
                return
            limit = min(end, start + drop_after) if fault == "drop" else end
            try:
                self._stream(source, entry, start, limit, fault == "corrupt", rate)
                if fault == "drop":
                    self.wfile.flush()
                    self.connection.shutdown(socket.SHUT_RDWR)
                    self.close_connection = True
            except OSError:
                # The client went away (a probe that wanted only the headers, a slice
                # that timed out): an ordinary event for a download server.
                self.close_connection = True
            self._log_end(entry)

    def _stream(self, source, entry, start, end, corrupt, rate):
        source.seek(start)
        step = CHUNK if rate <= 0 else max(1, min(CHUNK, int(rate) // 20))
        began = time.monotonic()
        offset = start
        while offset < end:
            if STOP.is_set():
                self.close_connection = True
                return
            block = source.read(min(step, end - offset))
            if not block:  # the file shrank under us: end the connection
                self.close_connection = True
                return
            hold = self._hold_at()
            if offset < hold < offset + len(block):
                # Only up to the hold: the rest waits for the test's word.
                block = block[:hold - offset]
                source.seek(hold)
            elif hold and offset == hold:
                while self._hold_at() == hold:
                    if STOP.wait(0.05):
                        self.close_connection = True
                        return
                source.seek(offset)  # the block read above goes out after all
                continue
            if corrupt and offset + len(block) > CORRUPT_FROM:
                keep = max(0, CORRUPT_FROM - offset)
                block = block[:keep] + block[keep:].translate(CORRUPT_TABLE)
            with STATE.lock:
                entry["bytes_sent"] += len(block)
            self.wfile.write(block)
            offset += len(block)
            if rate > 0:
                delay = began + (offset - start) / rate - time.monotonic()
                if delay > 0 and STOP.wait(delay):
                    self.close_connection = True
                    return

    @staticmethod
    def _hold_at():
        with STATE.lock:
            return STATE.config.values["hold_at"]

    # --- web SDK pages ---------------------------------------------------------------

    def _serve_page(self, path):
        name = WEB_ROUTES.get(path[len("/web-sdk/"):])
        if name is None:
            self._not_found()
            return
        try:
            with open(os.path.join(WEB_DIR, name), "rb") as f:
                content = f.read()
        except OSError:
            self._not_found()
            return
        # Without this the hosted browser control renders in its IE7 mode.
        self._reply(200, content, WEB_TYPES[os.path.splitext(name)[1]],
                    extra=[("X-UA-Compatible", "IE=edge")])


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64


def parse_args(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=DEFAULT_PORT,
                        help="listening port on 127.0.0.1 (0: any free port)")
    parser.add_argument("--packages", help="folder whose files are served as packages")
    parser.add_argument("--version-name", default="1.0.0.1")
    parser.add_argument("--allow-update", type=int, choices=(0, 1), default=1)
    parser.add_argument("--full", default="full.7z", help="file name of the full package")
    parser.add_argument("--update", default="update.7z",
                        help="file name of the update package")
    parser.add_argument("--game-id", default=DEFAULT_GAME_ID)
    parser.add_argument("--sign-key", default=DEFAULT_SIGN_KEY)
    parser.add_argument("--config", help="JSON object of run-time settings to start with")
    parser.add_argument("--ignore-stdin", action="store_true",
                        help="keep running when standard input closes")
    return parser.parse_args(argv)


def make_server(args):
    """Builds the state and the listening server (not yet serving)."""
    global STATE
    packages = os.path.abspath(args.packages) if args.packages else None
    STATE = State(args, packages)
    if args.config:
        try:
            changes = json.loads(args.config)
        except ValueError as error:
            raise SystemExit("--config: not JSON: %s" % error)
        problem = Config.check(changes)
        if problem:
            raise SystemExit("--config: " + problem)
        STATE.apply(changes)
        STATE.initial = dict(STATE.config.values)
    STATE.drops_left = STATE.initial["drop_times"]
    return Server(("127.0.0.1", args.port), Handler)


def _stdin_is_watchable():
    """A pipe or file from a parent: its end means the parent is gone. A terminal or
    /dev/null (a detached start) says nothing about that."""
    try:
        if sys.stdin is None or sys.stdin.isatty():
            return False
        mode = os.fstat(sys.stdin.fileno())
        null = os.stat(os.devnull)
        return not (stat.S_ISCHR(mode.st_mode) and mode.st_rdev == null.st_rdev)
    except (OSError, ValueError):
        return False


def _watch_stdin():
    try:
        while os.read(sys.stdin.fileno(), 65536):
            pass
    except OSError:
        pass
    STOP.set()


def main(argv=None):
    args = parse_args(argv)
    server = make_server(args)
    for number in (signal.SIGTERM, signal.SIGINT):
        signal.signal(number, lambda *_: STOP.set())
    serving = threading.Thread(target=server.serve_forever, args=(0.1,), daemon=True)
    serving.start()
    print("PORT %d" % server.server_address[1], flush=True)
    print("READY", flush=True)
    if not args.ignore_stdin and _stdin_is_watchable():
        threading.Thread(target=_watch_stdin, daemon=True).start()
    # Short waits keep the main thread responsive to signals.
    while not STOP.wait(0.5):
        pass
    server.shutdown()
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
