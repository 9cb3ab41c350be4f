"""Connects once to a WebSocket address and reports how it went, on one line:
"opened" (after sending the given text and closing) or "not opened: <how it ended>".
Run where the tests cannot run in-process, e.g. inside another network namespace.

    python3 ws_probe.py ws://198.18.66.1:38000/quav/brisol "hello"
"""
import asyncio
import sys
from urllib.parse import urlsplit

from autobahn.asyncio.websocket import WebSocketClientFactory, WebSocketClientProtocol


async def probe(url: str, text: str) -> str:
    parts = urlsplit(url)
    factory = WebSocketClientFactory(url)
    factory.protocol = WebSocketClientProtocol
    loop = asyncio.get_running_loop()
    try:
        _, client = await asyncio.wait_for(
            loop.create_connection(factory, parts.hostname, parts.port), 10)
    except (OSError, asyncio.TimeoutError) as error:
        return f"not opened: connect failed: {error!r}"
    await asyncio.wait([client.is_open, client.is_closed], timeout=10,
                       return_when=asyncio.FIRST_COMPLETED)
    if not client.is_open.done():
        return f"not opened: connection ended (code {client.remoteCloseCode}, " \
               f"clean {client.wasClean}, reason {client.wasNotCleanReason!r})"
    client.sendMessage(text.encode("utf-8"))
    client.sendClose(1000)
    await asyncio.wait_for(client.is_closed, 10)
    return "opened"


if __name__ == "__main__":
    print(asyncio.run(probe(sys.argv[1], sys.argv[2])), flush=True)
