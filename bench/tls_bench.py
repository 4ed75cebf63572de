#!/usr/bin/python3
"""TLS benchmark: handshakes per second and bulk throughput board -> PC, over TLS and over plain TCP, on the
simulated board and (the same program) on CPython, against one Python server on the PC.

Usage: tls_bench.py [--sim PATH] [--handshakes N] [--megabytes N]

Certificates come from tests/tls/make_test_certs.sh (EC P-256). The board joins the world's access point of
network 19: the server is its gateway, 127.0.19.1; the board is 127.0.19.2. Wall-clock figures: run on a
quiet machine.
"""
import argparse
import json
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
PC_IP = "127.0.19.1"
WORLD = '[[access_point]]\nssid = "tls-bench"\nnetwork = 19\n'


def sink(conn):
    """Counts bytes up to and including the end mark (a newline), answers with the count; 'q' just closes."""
    count = 0
    try:
        while True:
            data = conn.recv(65536)
            if not data or data == b"q":
                break
            count += len(data)
            if data.endswith(b"\n"):
                conn.sendall(str(count).encode())
                break
    except OSError:
        pass
    conn.close()


def serve(listener, ctx):
    while True:
        try:
            conn, _ = listener.accept()
        except OSError:
            return
        if ctx is not None:
            try:
                conn = ctx.wrap_socket(conn, server_side=True)
            except (OSError, ssl.SSLError):
                conn.close()
                continue
        threading.Thread(target=sink, args=(conn,), daemon=True).start()


def listener():
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((PC_IP, 0))
    s.listen(16)
    return s


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sim", default=os.path.join(HERE, "..", "build", "korvane-sim"))
    ap.add_argument("--handshakes", type=int, default=100)
    ap.add_argument("--megabytes", type=int, default=4)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as work:
        files = os.path.join(work, "files")
        subprocess.run([os.path.join(HERE, "..", "tests", "tls", "make_test_certs.sh"), files], check=True)
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(os.path.join(files, "server.pem"), os.path.join(files, "server.key"))
        tls_l, plain_l = listener(), listener()
        threading.Thread(target=serve, args=(tls_l, ctx), daemon=True).start()
        threading.Thread(target=serve, args=(plain_l, None), daemon=True).start()
        cfg = {"host": PC_IP, "tls": tls_l.getsockname()[1], "plain": plain_l.getsockname()[1],
               "handshakes": args.handshakes, "bytes": args.megabytes * 1000000}
        with open(os.path.join(files, "bench.json"), "w") as f:
            json.dump(cfg, f)
        world = os.path.join(work, "world.toml")
        with open(world, "w") as f:
            f.write(WORLD)
        board = subprocess.run([args.sim, "run", os.path.join(HERE, "tls_bench_board.py"), "--files", files,
                                "--image", os.path.join(work, "board.img"), "--world", world],
                               capture_output=True, timeout=1800, cwd=work, env=dict(os.environ, TMPDIR=work))
        cpython = subprocess.run([sys.executable, os.path.join(HERE, "tls_bench_board.py")], capture_output=True,
                                 timeout=1800, cwd=files)
        for name, p in (("board", board), ("CPython", cpython)):
            out = p.stdout.decode().strip().splitlines()
            print("%-8s %s" % (name, out[-1] if out else p.stderr.decode()[-500:]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
