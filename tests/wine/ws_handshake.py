"""A browser's WebSocket handshake, written by hand: the tests of the game channel use it
to present exactly the Origin and the resource a page of a browser would."""
import socket
from typing import Optional, Tuple


def open_handshake(port: int, path: str, origin: Optional[str],
                   timeout: float = 30) -> Tuple[int, socket.socket]:
    """Opens `path` on 127.0.0.1:`port` with a browser's handshake (with the Origin header
    `origin`, or none); the answer's status code and the connection, left open."""
    request = (f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
               "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
               "Sec-WebSocket-Version: 13\r\n")
    if origin is not None:
        request += f"Origin: {origin}\r\n"
    conn = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    conn.sendall((request + "\r\n").encode())
    answer = b""
    while b"\r\n\r\n" not in answer:
        chunk = conn.recv(4096)
        if not chunk:
            break
        answer += chunk
    return int(answer.split(b" ", 2)[1]), conn
