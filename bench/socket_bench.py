#!/usr/bin/python3
"""TCP over the simulated network: throughput board->PC and PC->board with 1 KiB and 8 KiB sends, and
connections per second, beside CPython running the same loops on the PC's own sockets.

Usage: socket_bench.py [KORVANE_SIM] [--kib N] [--connections N] [--callgrind]

KORVANE_SIM defaults to build/korvane-sim. The board joins the access point of a world file, then talks to
a server on its gateway: it sends N KiB in sends of the given size (sendall) to a reader, or receives
N KiB the server sends in writes of that size (recv_into a buffer of that size), or opens and closes N
connections. Times are the board's clock (wall-clock MB/s and connections per second). With --callgrind,
two runs of each case under valgrind's callgrind (N and 2N KiB, or connections) give the board main
thread's instructions per KiB (per connection) from their difference, the figure of record: start-up and
joining the network cancel out.
"""
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading

from callgrind_counts import CALLGRIND, main_thread_instructions

HERE = os.path.dirname(os.path.abspath(__file__))
NET = 250
GATEWAY = "127.0.%d.1" % NET
WORLD = """
[[access_point]]
ssid = "bench"
security = "wpa2"
password = "bench-password"
network = %d
""" % NET
BOARD_PRELUDE = """
import wifi, socketpool, time
wifi.radio.connect("bench", "bench-password")
pool = socketpool.SocketPool(wifi.radio)
def clock():
    return time.monotonic_ns()
"""
CPYTHON_PRELUDE = """
import socket as pool, time
def clock():
    return time.monotonic_ns()
"""
PROGRAM = """
mode, size, count, port = {mode!r}, {size}, {count}, {port}
buf = bytearray(size)
start = clock()
if mode == "connect":
    for i in range(count):
        c = pool.socket(pool.AF_INET, pool.SOCK_STREAM)
        c.connect(("{gateway}", port))
        c.close()
else:
    s = pool.socket(pool.AF_INET, pool.SOCK_STREAM)
    s.connect(("{gateway}", port))
    total = count * 1024
    done = 0
    if mode == "send":
        while done < total:
            s.sendall(buf)
            done += size
    else:
        while True:
            n = s.recv_into(buf)
            if n == 0:
                break
            done += n
    s.close()
print("result", clock() - start, done if mode != "connect" else count)
"""


def serve(mode, size, count):
    """A server on the gateway for one case: a reader, a writer, or one that closes what it accepts."""
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind((GATEWAY, 0))
    srv.listen(4096)  # a connection dropped from a full backlog would wait a second to try again

    def run():
        for _ in range(count if mode == "connect" else 1):
            conn, _ = srv.accept()
            if mode == "send":
                while conn.recv(65536):
                    pass
            elif mode == "recv":
                chunk = bytes(size)
                for _ in range(count * 1024 // size):
                    conn.sendall(chunk)
            conn.close()
        srv.close()

    threading.Thread(target=run, daemon=True).start()
    return srv.getsockname()[1]


def run_case(sim, mode, size, count, prefix=(), board=True):
    port = serve(mode, size, count)
    with tempfile.TemporaryDirectory() as work:
        code = (BOARD_PRELUDE if board else CPYTHON_PRELUDE) + PROGRAM.format(
            mode=mode, size=size, count=count, port=port, gateway=GATEWAY)
        path = os.path.join(work, "code.py")
        with open(path, "w") as f:
            f.write(code)
        world = os.path.join(work, "world.toml")
        with open(world, "w") as f:
            f.write(WORLD)
        cmd = list(prefix) + ([sim, "run", path, "--world", world] if board else [sys.executable, path])
        p = subprocess.run(cmd, capture_output=True, text=True, cwd=work, timeout=7200)
        m = re.search(r"result (\d+) (\d+)", p.stdout)
        if not m:
            sys.exit("socket_bench: the program failed:\n" + p.stdout + p.stderr)
        return int(m.group(1)), int(m.group(2)), main_thread_instructions(work)


CASES = [("send", 1024, "board->PC, 1 KiB sends"), ("send", 8192, "board->PC, 8 KiB sends"),
         ("recv", 1024, "PC->board, 1 KiB sends"), ("recv", 8192, "PC->board, 8 KiB sends")]


def main():
    args = sys.argv[1:]
    kib, connections = 8192, 500
    if "--kib" in args:
        kib = int(args[args.index("--kib") + 1])
    if "--connections" in args:
        connections = int(args[args.index("--connections") + 1])
    plain = [a for i, a in enumerate(args) if not a.startswith("--") and (i == 0 or not args[i - 1].startswith("--"))]
    sim = os.path.abspath(plain[0] if plain else os.path.join(HERE, "..", "build", "korvane-sim"))
    callgrind = "--callgrind" in args
    cg = CALLGRIND
    for mode, size, label in CASES:
        ns, done, _ = run_case(sim, mode, size, kib)
        cns, cdone, _ = run_case(sim, mode, size, kib, board=False)
        line = "%-24s board %7.1f MB/s   CPython %7.1f MB/s" % (label, done / ns * 1e3, cdone / cns * 1e3)
        if callgrind:
            small = run_case(sim, mode, size, kib // 16, cg)[2]
            large = run_case(sim, mode, size, kib // 8, cg)[2]
            line += "   callgrind %.0f instructions/KiB" % ((large - small) / (kib // 16))
        print(line)
    ns, done, _ = run_case(sim, "connect", 0, connections)
    cns, cdone, _ = run_case(sim, "connect", 0, connections, board=False)
    line = "%-24s board %7.0f /s     CPython %7.0f /s" % ("connections", done / ns * 1e9, cdone / cns * 1e9)
    if callgrind:
        small = run_case(sim, "connect", 0, connections // 10, cg)[2]
        large = run_case(sim, "connect", 0, connections // 5, cg)[2]
        line += "   callgrind %.0f instructions/connection" % ((large - small) / (connections // 10))
    print(line)


if __name__ == "__main__":
    main()
