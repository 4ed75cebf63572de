# The board's side of the TLS tests against real peers on the PC (tls_peers_test.py starts them and writes
# their ports into ports.json): openssl s_server as the server, openssl s_client and Python's ssl as clients
# of the board, and an HTTPS page fetched with plain socket code.
import json
import select
import socketpool
import ssl
import wifi

ports = json.loads(open("ports.json").read())
wifi.radio.connect("tls-test")
pool = socketpool.SocketPool(wifi.radio)
CA = open("ca.pem").read()


def context(cadata=CA, cert=None):
    ctx = ssl.create_default_context()
    if cadata is not None:
        ctx.load_verify_locations(cadata=cadata)
    if cert:
        ctx.load_cert_chain(cert + ".pem", cert + ".key")
    return ctx


def connect(ctx, port, host="localhost"):
    sock = pool.socket(pool.AF_INET, pool.SOCK_STREAM)
    tls = ctx.wrap_socket(sock, server_hostname=host)
    tls.connect((ports["pc"], port))
    return tls, sock


def outcome(f):
    try:
        return f()
    except Exception as e:
        return "%s %s" % (type(e).__name__, e.args[0] if e.args else "")


def recv_line(tls):
    line = b""
    buf = bytearray(64)
    while not line.endswith(b"\n"):
        n = tls.recv_into(buf)
        if n == 0:
            break
        line += buf[:n]
    return line


# openssl s_server -rev: each line comes back reversed.
tls, sock = connect(context(), ports["s_server"])
tls.send(b"hello from the board\n")
print("s_server answered", recv_line(tls))
p = select.poll()
p.register(tls, select.POLLIN)
print("nothing to read yet", p.poll(0))
tls.send(b"abc\n")
print("readable after a line", [ev for _, ev in p.poll(2000)])
print(recv_line(tls))
tls.close()
print("socket closed too", outcome(lambda: sock.send(b"x")))

# Refusals by the same server: the built-in bundle does not know the test root; another host name.
print("built-in bundle", outcome(lambda: connect(context(None), ports["s_server"])))
print("wrong host", outcome(lambda: connect(context(), ports["s_server"], "example.com")))

# A server that demands a client certificate.
print("no client certificate", outcome(lambda: recv_line(connect(context(), ports["s_server_verify"])[0]) or "refused"))
tls, sock = connect(context(cert="client"), ports["s_server_verify"])
tls.send(b"with certificate\n")
print("client certificate accepted", recv_line(tls))
tls.close()

# A server that speaks no TLS at all, and one that hangs up at once.
print("garbage server", outcome(lambda: connect(context(), ports["garbage"])))
print("closing server", outcome(lambda: connect(context(), ports["closing"])))


def stalled():
    sock = pool.socket(pool.AF_INET, pool.SOCK_STREAM)
    sock.settimeout(0.3)
    tls = context().wrap_socket(sock, server_hostname="localhost")
    try:
        tls.connect((ports["pc"], ports["stalling"]))
    finally:
        tls.close()


print("stalling server with a time-out", outcome(stalled))

# Failed handshakes over real sockets give their descriptors back when the program closes them (the
# socket table has 7 entries), and leave the heap as it was once the first ones made what lasts (the
# bundle's index).
import gc


def failed_handshakes(n, failures):
    for i in range(n):
        sock = pool.socket(pool.AF_INET, pool.SOCK_STREAM)
        # Mostly a server that answers garbage; every 50th time a real one under an unknown root.
        tls = (context() if i % 50 else context(None)).wrap_socket(sock, server_hostname="localhost")
        try:
            tls.connect((ports["pc"], ports["garbage"] if i % 50 else ports["s_server"]))
            failures.add("connected")
        except OSError as e:
            failures.add(e.errno)
        tls.close()


failures = set()
failed_handshakes(50, failures)
gc.collect()
heap_before = gc.mem_alloc()
failed_handshakes(1000, failures)
gc.collect()
print("1000 failed handshakes", sorted(failures, key=str), "heap growth under 1 KiB", gc.mem_alloc() - heap_before < 1024)

# HTTPS from the PC's Python server, with plain socket code.
tls, sock = connect(context(), ports["https"])
tls.send(b"GET /page.txt HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n")
response = b""
buf = bytearray(256)
while True:
    n = tls.recv_into(buf)
    if n == 0:
        break
    response += buf[:n]
tls.close()
head, _, body = response.partition(b"\r\n\r\n")
print("https status", head.split(b"\r\n")[0], "body", body)

# The board as a server: openssl s_client, then Python's ssl, connect to it.
server_ctx = ssl.SSLContext()
server_ctx.load_cert_chain("server.pem", "server.key")
listener = pool.socket(pool.AF_INET, pool.SOCK_STREAM)
tls_listener = server_ctx.wrap_socket(listener, server_side=True)
tls_listener.bind(("", ports["board"]))
tls_listener.listen(2)
print("listening")
# The test first checks that the port is open with a plain connection that closes: a failed handshake.
try:
    tls_listener.accept()
except OSError:
    print("a connection without a handshake is refused")
for peer in ("s_client", "python"):
    conn, addr = tls_listener.accept()
    conn.setblocking(True)
    line = recv_line(conn)
    conn.send(b"board heard " + line)
    print(peer, "said", line, "from", addr[0])
    conn.close()
tls_listener.close()
