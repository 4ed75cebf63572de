#!/usr/bin/env python3
# End to end: the board's ssl against real TLS peers on the PC, on the loopback range, with certificates made by
# openssl for the test. Starts openssl s_server (an echo of reversed lines; one that demands a client
# certificate), servers that answer with garbage, close at once or say nothing, a Python HTTPS server, then runs
# tls_peers_board.py on the board (joined to the world's access point) and, once it listens, connects to it with openssl s_client
# and with Python's ssl. The board's output must equal tls_peers_board.exp.
# Usage: tls_peers_test.py PATH-TO-korvane-sim [--record]
import http.server
import json
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

from tls_board_run import compare_with_expected

HERE = os.path.dirname(os.path.abspath(__file__))
NETWORK = 19  # the world's access point: the PC (its gateway) is 127.0.19.1, the board 127.0.19.2
BOARD_IP = "127.0.%d.2" % NETWORK
PC_IP = "127.0.%d.1" % NETWORK
WORLD = '[[access_point]]\nssid = "tls-test"\nnetwork = %d\n' % NETWORK


def free_port():
    with socket.socket() as s:
        s.bind((PC_IP, 0))
        return s.getsockname()[1]


def wait_for_port(host, port, deadline, alive=lambda: True):
    while time.time() < deadline and alive():
        try:
            socket.create_connection((host, port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


def serve_raw(port, answer):
    """A plain TCP server: for each connection, read what comes, send answer (None: close without a word)
    and close; "stall": say nothing and keep the connection open."""
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind((PC_IP, port))
    srv.listen(4)
    held = []

    def loop():
        while True:
            try:
                conn, _ = srv.accept()
            except OSError:
                return
            if answer == "stall":
                held.append(conn)
                continue
            try:
                conn.recv(4096)  # the client hello: closing before it is read would reset the connection
                if answer is not None:
                    conn.sendall(answer)
            except OSError:
                pass
            conn.close()
    threading.Thread(target=loop, daemon=True).start()
    return srv


def serve_https(port, certs):
    os.makedirs(os.path.join(certs, "www"), exist_ok=True)
    with open(os.path.join(certs, "www", "page.txt"), "w") as f:
        f.write("served over TLS\n")

    class Quiet(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *a, **k):
            super().__init__(*a, directory=os.path.join(certs, "www"), **k)

        def log_message(self, *a):
            pass
    httpd = http.server.ThreadingHTTPServer((PC_IP, port), Quiet)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(certs, "server.pem"), os.path.join(certs, "server.key"))
    httpd.socket = ctx.wrap_socket(httpd.socket, server_side=True)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    return httpd


def s_server(port, certs, *extra):
    return subprocess.Popen(["openssl", "s_server", "-quiet", "-rev", "-accept", "%s:%d" % (PC_IP, port),
                             "-cert", os.path.join(certs, "server.pem"), "-key", os.path.join(certs, "server.key"),
                             *extra], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def clients_of_board(port, certs, results, deadline, alive):
    if not wait_for_port(BOARD_IP, port, deadline, alive):
        results.append("board never listened")
        return
    p = subprocess.run(["openssl", "s_client", "-quiet", "-connect", "%s:%d" % (BOARD_IP, port),
                        "-servername", "localhost", "-verify_return_error", "-CAfile", os.path.join(certs, "ca.pem")],
                       input=b"from s_client\n", capture_output=True, timeout=60)
    results.append("s_client got %r" % p.stdout)
    ctx = ssl.create_default_context(cafile=os.path.join(certs, "ca.pem"))
    with socket.create_connection((BOARD_IP, port), timeout=30) as raw:
        with ctx.wrap_socket(raw, server_hostname="localhost") as tls:
            tls.sendall(b"from python\n")
            data = b""
            while not data.endswith(b"\n"):
                chunk = tls.recv(100)
                if not chunk:
                    break
                data += chunk
            results.append("python got %r (%s)" % (data, tls.version()))


def main():
    sim = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        certs = os.path.join(work, "files")
        subprocess.run([os.path.join(HERE, "make_test_certs.sh"), certs], check=True)
        ports = {name: free_port() for name in ("s_server", "s_server_verify", "garbage", "closing", "stalling", "https",
                                                "board")}
        ports["pc"] = PC_IP
        with open(os.path.join(certs, "ports.json"), "w") as f:
            json.dump(ports, f)
        world = os.path.join(work, "world.toml")
        with open(world, "w") as f:
            f.write(WORLD)
        peers = [s_server(ports["s_server"], certs),
                 s_server(ports["s_server_verify"], certs, "-Verify", "1", "-CAfile", os.path.join(certs, "ca.pem"))]
        raw = [serve_raw(ports["garbage"], b"\x15" * 64), serve_raw(ports["closing"], None),
               serve_raw(ports["stalling"], "stall")]
        httpd = serve_https(ports["https"], certs)
        try:
            deadline = time.time() + 30
            for name in ("s_server", "s_server_verify"):
                if not wait_for_port(PC_IP, ports[name], deadline):
                    print("openssl s_server did not start")
                    return 1
            board = subprocess.Popen([sim, "run", os.path.join(HERE, "tls_peers_board.py"), "--files", certs,
                                      "--image", os.path.join(work, "board.img"), "--world", world],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=work,
                                     env=dict(os.environ, TMPDIR=work))
            results = []
            clients = threading.Thread(target=clients_of_board,
                                       args=(ports["board"], certs, results, time.time() + 600,
                                             lambda: board.poll() is None))
            clients.start()
            try:
                out, err = board.communicate(timeout=900)
            except subprocess.TimeoutExpired:
                board.kill()
                out, err = board.communicate()
            clients.join(timeout=60)
        finally:
            for p in peers:
                p.kill()
                p.wait()
            for s in raw:
                s.close()
            httpd.shutdown()
        text = out.decode("utf-8", "replace") + ("[status %d]\n" % board.returncode if board.returncode else "")
        text += "".join(r + "\n" for r in results)
    return compare_with_expected(text, os.path.join(HERE, "tls_peers_board.exp"), "--record" in sys.argv,
                                 err.decode("utf-8", "replace")[-2000:])

if __name__ == "__main__":
    sys.exit(main())
