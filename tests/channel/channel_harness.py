"""Runs the game-channel server on its own (channel_host) and connects real WebSocket
clients to it (python3-autobahn), for the channel tests and the channel benchmark.

The server runs natively or, for the Windows build, under 64-bit Wine (CHANNEL_RUNNER
"native" or "wine"). Its events come back as records on its standard output, its debugger
output from Wine's debugstr trace (or, natively, from the "[debug] " lines on standard
error), so tests see the exact bytes the server writes and hands on.

    with Host(exe, "wine", port) as host:
        async def talk():
            client = await connect(port)
            client.sendMessage(b"hi")
            await host.until(lambda: host.messages() == [b"hi"])
        asyncio.run(talk())
"""

import asyncio
import fcntl
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from typing import Callable, List, NamedTuple, Optional

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "wine"))
import wine_harness as wh  # noqa: E402


def _limit(seconds: float) -> float:
    """A limit written for a quiet machine, at the pace the Wine session measured for this
    run (LAUNCHER_WAIT_SCALE; none natively, where the host runs at the machine's speed)."""
    return seconds * float(os.environ.get("LAUNCHER_WAIT_SCALE") or 1)

try:
    from autobahn.asyncio.websocket import (WebSocketClientFactory,  # noqa: E402
                                            WebSocketClientProtocol)
except ImportError as error:  # pragma: no cover
    raise ImportError("python3-autobahn is missing: run scripts/install-packages.sh and use "
                      "Debian's /usr/bin/python3") from error

CHANNEL_PATH = "/quav/brisol"


def free_port() -> int:
    """A TCP port nobody listens on right now (IPv4 and IPv6). Another program may take
    it before it is bound again: tests let the host choose its port (Host with port 0)."""
    with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as s:
        s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        s.bind(("::", 0))
        return s.getsockname()[1]


class Record(NamedTuple):
    """One line of the host's output: "open", "close", "msg" (with the text handed on
    and the time it arrived, ns since 1970) or "returned"."""
    kind: str
    data: bytes = b""
    time_ns: int = 0


class Host:
    """channel_host running the server on `port`, or on a port the system chooses when it
    is 0 (`port` then tells which, once the server listens); a context manager that kills
    it if a test leaves it running."""

    def __init__(self, exe: str, runner: str, port: int = 0, *args: str,
                 env: Optional[dict] = None):
        argv = [exe, "--port", str(port), *args]
        if runner == "wine":
            argv = [wh.WINE64, *argv]
            env = env or wh.wine_env("warn+debugstr")
        elif runner != "native":
            raise ValueError(f"unknown runner {runner!r}")
        self.runner = runner
        self.port = port
        self._stdout = tempfile.TemporaryFile()
        self._stderr = tempfile.TemporaryFile()
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=self._stdout,
                                        stderr=self._stderr, env=env)
        if port == 0:
            self.port = self._chosen_port()

    def _chosen_port(self, timeout: float = 60) -> int:
        deadline = time.monotonic() + _limit(timeout)
        while True:
            for line in _read(self._stdout).split(b"\n")[:-1]:
                if line.startswith(b"@listening "):
                    return int(line.split()[1])
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.__exit__()
                raise AssertionError("the channel host chose no port: " +
                                     _read(self._stderr)[-2000:].decode(errors="replace"))
            time.sleep(0.05)

    def __enter__(self) -> "Host":
        return self

    def __exit__(self, *exc) -> None:
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.process.stdin:
            try:
                self.process.stdin.close()
            except BrokenPipeError:
                pass  # the host ended with a line still buffered: nobody left to read it
        self._stdout.close()
        self._stderr.close()

    # --- what the server did -----------------------------------------------------------

    def records(self) -> List[Record]:
        result = []
        # Only whole lines: the last one may still be being written.
        for line in _read(self._stdout).split(b"\n")[:-1]:
            line = line.rstrip(b"\r")
            if not line.startswith(b"@") or line.startswith(b"@listening "):
                continue  # the library's access log, the port chosen
            kind, *rest = line[1:].split(b" ")
            if kind == b"msg":
                result.append(Record("msg", bytes.fromhex(rest[0].decode()), int(rest[1])))
            else:
                result.append(Record(kind.decode()))
        return result

    def messages(self, since: int = 0) -> List[bytes]:
        """The texts handed to the owner, from record number `since` on."""
        return [r.data for r in self.records()[since:] if r.kind == "msg"]

    def kinds(self, since: int = 0) -> List[str]:
        return [r.kind for r in self.records()[since:]]

    def settled(self) -> bool:
        """Whether every connection that opened has closed again."""
        kinds = self.kinds()
        return kinds.count("open") == kinds.count("close")

    def debug_lines(self, since: int = 0) -> List[bytes]:
        """The server's debugger output, in order, from line number `since` on."""
        stderr = _read(self._stderr)
        if self.runner == "wine":
            lines = wh.parse_debug_strings(stderr)
        else:
            lines = [line[len(b"[debug] "):] for line in stderr.split(b"\n")
                     if line.startswith(b"[debug] ")]
        return lines[since:]

    def stderr(self) -> bytes:
        return _read(self._stderr)

    async def until(self, condition: Callable[[], bool], timeout: float = 15) -> None:
        """Waits (letting the clients' event loop run) until `condition()` holds."""
        deadline = time.monotonic() + _limit(timeout)
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError(
                    f"timed out after {_limit(timeout):.0f} s; records {self.records()[-8:]}, "
                    f"debug lines {self.debug_lines()[-8:]}")
            if self.process.poll() is not None and not condition():
                raise AssertionError(f"the host ended (exit code {self.process.returncode}); "
                                     f"debug lines {self.debug_lines()[-8:]}")
            await asyncio.sleep(0.02)

    # --- the owner's side ----------------------------------------------------------------

    def stop(self) -> None:
        """Asks the server to stop, from the host's owner thread. A host that has ended
        already (an earlier stop ended its run, and the process with it) has nothing left
        to stop: its closed pipe is no failure."""
        try:
            self.process.stdin.write(b"stop\n")
            self.process.stdin.flush()
        except BrokenPipeError:
            pass

    def finish(self, timeout: float = 30) -> int:
        """Waits for the host to end and returns its exit code."""
        return self.process.wait(timeout=_limit(timeout))


def _read(f) -> bytes:
    # pread, not seek + read: the host writes through the same open file, and moving the
    # shared offset back would make its next line overwrite earlier ones.
    return os.pread(f.fileno(), os.fstat(f.fileno()).st_size, 0)


# --- clients ------------------------------------------------------------------------------

async def open_client(port: int, path: str = CHANNEL_PATH, host: str = "127.0.0.1",
                      timeout: float = 15, close_timeout: float = 5) -> WebSocketClientProtocol:
    """Starts a WebSocket client and waits until its connection is open or has ended;
    retries while nobody listens on the port yet. `close_timeout` is how long the client
    waits for the server's answer to its close before it drops the connection."""
    loop = asyncio.get_running_loop()
    authority = f"[{host}]" if ":" in host else host
    factory = WebSocketClientFactory(f"ws://{authority}:{port}{path}")
    factory.protocol = WebSocketClientProtocol
    factory.setProtocolOptions(closeHandshakeTimeout=close_timeout)
    deadline = loop.time() + _limit(timeout)
    while True:
        try:
            _, client = await loop.create_connection(factory, host, port)
            break
        except ConnectionRefusedError:
            if loop.time() > deadline:
                raise
            await asyncio.sleep(0.1)
    await asyncio.wait([client.is_open, client.is_closed], timeout=_limit(timeout),
                       return_when=asyncio.FIRST_COMPLETED)
    return client


async def connect(port: int, path: str = CHANNEL_PATH, host: str = "127.0.0.1",
                  timeout: float = 15, close_timeout: float = 5) -> WebSocketClientProtocol:
    """A client whose connection is open (fails the test otherwise)."""
    client = await open_client(port, path, host, timeout, close_timeout)
    if not client.is_open.done():
        raise AssertionError(f"the connection to {host}:{port}{path} did not open")
    return client


async def close(client: WebSocketClientProtocol, timeout: float = 15) -> None:
    """Closes with a close handshake and waits for the end of the connection."""
    client.sendClose(1000)
    await asyncio.wait_for(asyncio.shield(client.is_closed), _limit(timeout))


# --- Wine ---------------------------------------------------------------------------------

class WineForTests:
    """The Wine session the Windows-side tests run in: the caller's (scripts/
    with-wine-session.sh sets WINEPREFIX and DISPLAY) or, without one, a session of
    their own, stopped again at the end."""

    _VARIABLES = ("WINEPREFIX", "DISPLAY")

    def __init__(self):
        self._session: Optional[wh.WineSession] = None
        self._saved = {}

    def start(self) -> None:
        if all(os.environ.get(name) for name in self._VARIABLES):
            # A persistent server, so each program starts in a fraction of a second.
            subprocess.run([wh.WINESERVER, "-p"], env=wh.wine_env())
            return
        self._session = wh.WineSession()
        self._session.start()
        self._saved = {name: os.environ.get(name) for name in self._VARIABLES}
        os.environ["WINEPREFIX"] = self._session.prefix
        os.environ["DISPLAY"] = self._session.display

    def stop(self) -> None:
        if self._session:
            self._session.stop()
            self._session = None
            for name, value in self._saved.items():
                if value is None:
                    os.environ.pop(name, None)
                else:
                    os.environ[name] = value


# --- a second machine -----------------------------------------------------------------

class NetworkNamespace:
    """A network namespace joined to this one by a veth pair: a peer that is not on this
    machine's loopback interface, reachable only from here. Its side has PEER_ADDRESS,
    this side HOST_ADDRESS (198.18.0.0/15 is set aside for network tests). Needs root;
    `available()` says why not when it cannot be made."""

    HOST_ADDRESS = "198.18.66.1"
    PEER_ADDRESS = "198.18.66.2"
    _LOCK = "/tmp/quav-channel-netns.lock"

    def __init__(self):
        pid = os.getpid()
        self.name = f"quavch{pid}"
        self._host_side = f"qc{pid}h"
        self._peer_side = f"qc{pid}p"
        self._lock_fd = -1

    @staticmethod
    def available() -> Optional[str]:
        """None when namespaces can be made here, else the reason."""
        if os.geteuid() != 0:
            return "needs root"
        if not shutil.which("ip"):
            return "needs the ip command (iproute2)"
        probe = f"quavprobe{os.getpid()}"
        made = subprocess.run(["ip", "netns", "add", probe], capture_output=True, text=True)
        if made.returncode != 0:
            return "cannot make a network namespace: " + made.stderr.strip()
        subprocess.run(["ip", "netns", "del", probe], capture_output=True)
        return None

    def __enter__(self) -> "NetworkNamespace":
        # One at a time: every run uses the same addresses.
        self._lock_fd = os.open(self._LOCK, os.O_WRONLY | os.O_CREAT, 0o644)
        fcntl.flock(self._lock_fd, fcntl.LOCK_EX)
        try:
            for command in (
                    ["ip", "netns", "add", self.name],
                    ["ip", "link", "add", self._host_side, "type", "veth", "peer", "name",
                     self._peer_side],
                    ["ip", "link", "set", self._peer_side, "netns", self.name],
                    ["ip", "addr", "add", self.HOST_ADDRESS + "/30", "dev", self._host_side],
                    ["ip", "link", "set", self._host_side, "up"],
                    *(self.command(c) for c in (
                        ["ip", "addr", "add", self.PEER_ADDRESS + "/30", "dev", self._peer_side],
                        ["ip", "link", "set", self._peer_side, "up"],
                        ["ip", "link", "set", "lo", "up"]))):
                subprocess.run(command, check=True, capture_output=True)
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc) -> None:
        # Deleting the namespace deletes the veth pair with it.
        subprocess.run(["ip", "netns", "del", self.name], capture_output=True)
        subprocess.run(["ip", "link", "del", self._host_side], capture_output=True)
        if self._lock_fd >= 0:
            os.close(self._lock_fd)
            self._lock_fd = -1

    def command(self, argv: List[str]) -> List[str]:
        """`argv` to run inside the namespace."""
        return ["ip", "netns", "exec", self.name, *argv]
