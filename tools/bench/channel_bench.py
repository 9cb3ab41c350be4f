#!/usr/bin/python3
"""Benchmark of the game channel's server: one WebSocket client (python3-autobahn) sends
10 000 text messages on the channel path; every one must reach the owner's callback, in
order, once. Reports the handler latency (from the client handing a message to its
socket to the server calling the owner with it) as median, 99th percentile and maximum,
and the throughput.

    tools/bench/channel_bench.py                       # Windows build under Wine
    tools/bench/channel_bench.py --runner native       # native build (sanitizers if on)
    tools/bench/channel_bench.py --interval-ms 1       # paced: one message per ms

Defaults to build/win64 (or build/native) under LAUNCHER_BUILD_DIR or the work tree;
--host names another channel_host. Runs Debian's python3 (python3-autobahn). Not a test:
it measures, it asserts only that nothing was lost.
"""
import argparse
import asyncio
import json
import os
import statistics
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "channel"))
import channel_harness as ch  # noqa: E402


def default_host(runner: str) -> str:
    build = Path(os.environ.get("LAUNCHER_BUILD_DIR", REPO / "build"))
    if runner == "wine":
        return str(build / "win64" / "tests" / "channel" / "channel_host.exe")
    return str(build / "native" / "tests" / "channel" / "channel_host")


async def send_all(port: int, count: int, interval_s: float, host: ch.Host) -> None:
    # The server answers the close only after the last message: give it time.
    client = await ch.connect(port, close_timeout=300)
    for seq in range(count):
        # The stamp is taken just before the message is handed to the socket.
        payload = json.dumps({"cmd": "bench", "seq": seq, "t": time.time_ns()})
        client.sendMessage(payload.encode())
        if interval_s:
            await asyncio.sleep(interval_s)
        elif seq % 256 == 255:
            await asyncio.sleep(0)  # let the transport write
    await ch.close(client, timeout=300)
    # Messages on a connection are handled before its close.
    await host.until(lambda: "close" in host.kinds(), timeout=300)


def percentile(sorted_values, fraction):
    return sorted_values[min(len(sorted_values) - 1, int(fraction * len(sorted_values)))]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runner", choices=["wine", "native"], default="wine")
    parser.add_argument("--host", help="channel_host to run (default: from the build tree)")
    parser.add_argument("--messages", type=int, default=10000)
    parser.add_argument("--interval-ms", type=float, default=0,
                        help="pause between messages (default: none, a burst)")
    args = parser.parse_args()
    host_exe = args.host or default_host(args.runner)
    if not Path(host_exe).exists():
        parser.error(f"{host_exe} not found: build it first (scripts/build.sh)")

    wine = ch.WineForTests()
    if args.runner == "wine":
        wine.start()
    try:
        port = ch.free_port()
        # Records are held in memory while the server is measured.
        # No debugger-output trace under Wine: the launcher runs without one.
        env = ch.wh.wine_env("-all") if args.runner == "wine" else None
        with ch.Host(host_exe, args.runner, port, "--hold-records", env=env) as host:
            started = time.monotonic()
            asyncio.run(send_all(port, args.messages, args.interval_ms / 1000, host))
            elapsed = time.monotonic() - started
            host.stop()
            host.finish(timeout=120)
            received = [r for r in host.records() if r.kind == "msg"]
    finally:
        wine.stop()

    seqs = [json.loads(r.data)["seq"] for r in received]
    lost = args.messages - len(set(seqs))
    if seqs != list(range(args.messages)):
        print(f"FAILED: {len(received)} of {args.messages} received, {lost} lost, "
              f"in order: {seqs == sorted(seqs)}")
        return 1
    latencies_us = sorted((r.time_ns - json.loads(r.data)["t"]) / 1000 for r in received)
    mode = f"one every {args.interval_ms:g} ms" if args.interval_ms else "burst"
    print(f"channel_bench ({args.runner}, {args.messages} messages, {mode}): "
          f"all received, in order")
    print(f"  handler latency  median {statistics.median(latencies_us):9.1f} us   "
          f"p99 {percentile(latencies_us, 0.99):9.1f} us   max {latencies_us[-1]:9.1f} us")
    print(f"  throughput       {args.messages / elapsed:9.0f} messages/s "
          f"({elapsed:.2f} s from connect to close)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
