# The board's side of tls_bench.py: handshakes per second and bulk throughput to the PC, over TLS and over
# plain TCP, with the same code CPython runs for comparison (the pool differs only).
import json
import time

try:
    import socketpool
    import wifi
    wifi.radio.connect("tls-bench")
    pool = socketpool.SocketPool(wifi.radio)
    on_board = True
except ImportError:
    import socket as pool
    on_board = False
import ssl

cfg = json.loads(open("bench.json").read())
ctx = ssl.create_default_context()
ctx.load_verify_locations(cadata=open("ca.pem").read())


def now():
    return time.monotonic_ns() / 1e9 if on_board else time.monotonic()


def connect(port, tls):
    s = pool.socket(pool.AF_INET, pool.SOCK_STREAM)
    s.connect((cfg["host"], port))
    if not tls:
        return s
    if on_board:
        t = ctx.wrap_socket(s, server_hostname="localhost")
        t.connect((cfg["host"], port))
        return t
    return ctx.wrap_socket(s, server_hostname="localhost")


def send_all(sock, data):
    # The board's send never waits: a full send buffer is OSError 11, and the bytes are offered again.
    view = memoryview(data)
    while view:
        try:
            n = sock.send(view)
        except OSError as e:
            if e.errno != 11:
                raise
            continue
        view = view[n:]


def handshakes(n):
    start = now()
    for _ in range(n):
        s = pool.socket(pool.AF_INET, pool.SOCK_STREAM)
        if on_board:
            t = ctx.wrap_socket(s, server_hostname="localhost")
            t.connect((cfg["host"], cfg["tls"]))
        else:
            s.connect((cfg["host"], cfg["tls"]))
            t = ctx.wrap_socket(s, server_hostname="localhost")
        send_all(t, b"q")
        t.close()
    return n / (now() - start)


def bulk(port, tls, total):
    sock = connect(port, tls)
    chunk = bytes(4096)
    start = now()
    sent = 0
    while sent < total:
        send_all(sock, chunk)
        sent += len(chunk)
    send_all(sock, b"\n")  # the sink answers with its count once it sees the end mark
    buf = bytearray(32)
    n = sock.recv_into(buf)
    elapsed = now() - start
    sock.close()
    return sent / elapsed / 1e6, int(bytes(buf[:n]).decode()) == sent + 1


hs = handshakes(cfg["handshakes"])
tls_rate, tls_ok = bulk(cfg["tls"], True, cfg["bytes"])
tcp_rate, tcp_ok = bulk(cfg["plain"], False, cfg["bytes"])
print(json.dumps({"handshakes_per_s": round(hs, 1), "tls_MB_per_s": round(tls_rate, 2),
                  "tcp_MB_per_s": round(tcp_rate, 2), "counts_ok": tls_ok and tcp_ok}))
