#!/usr/bin/python3
"""The web workflow under load: requests per second for small GETs, upload and download throughput of a
1 MiB file, and how much a Python loop on the board slows while the server is busy.

Usage: web_bench.py [KORVANE_SIM]   (default build/korvane-sim)

The board joins the simulated network and serves on 127.0.K.2 (tests/web/web_test.py's board). Its program
counts loop iterations per 0.5 s of board time and prints them; the rate while idle and while a client
hammers the server gives the slowdown. Wall-clock figures on this PC; the request path is fixed work per
request (one accept, a byte-at-a-time head, a few sends), so requests per second track it.
"""
import os
import socket
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
import web_test  # noqa: E402

LOOP = """
import time
print("ready")
while True:
    n = 0
    end = time.monotonic() + 0.5
    while time.monotonic() < end:
        n += 1
    print("rate", n)
"""


def rates(board, count):
    out = []
    while len(out) < count:
        line = board.wait_for("rate")
        out.append(int(line.split()[1]))
    return out


def main():
    exe = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "korvane-sim")
    board = web_test.Board(exe, LOOP)
    try:
        web_test.wait_for_server(board)
        rates(board, 2)
        idle = sum(rates(board, 4)) / 4

        stop = threading.Event()
        done = [0]

        def hammer():
            while not stop.is_set():
                web_test.http("GET", "/kv/devices.json", auth=False)
                done[0] += 1

        t = threading.Thread(target=hammer)
        start = time.time()
        t.start()
        busy = sum(rates(board, 4)) / 4
        stop.set()
        t.join()
        per_second = done[0] / (time.time() - start)

        blob = os.urandom(1 << 20)
        t0 = time.time()
        status = web_test.http("PUT", "/fs/big.bin", {}, blob)[0]
        up = time.time() - t0
        t0 = time.time()
        got = web_test.http("GET", "/fs/big.bin")[2]
        down = time.time() - t0
        if not status.startswith("HTTP/1.1 20") or got != blob:
            print("the 1 MiB round trip failed:", status, len(got))
            return 1
        print("small GETs: %.0f requests/s" % per_second)
        print("1 MiB upload: %.2f s (%.0f KiB/s); download: %.2f s (%.0f KiB/s)" %
              (up, 1024 / up, down, 1024 / down))
        print("Python loop: %.0f iterations/0.5 s idle, %.0f under load (%.1f%% slower)" %
              (idle, busy, 100.0 * (idle - busy) / idle))
    finally:
        board.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
