#!/usr/bin/python3
# The board's sockets end to end over the simulated network (the loopback range), as the programs on the PC
# and other boards meet them: a page fetched from Python's http.server, curl asking the board, UDP both ways,
# two boards talking, time-outs, Ctrl-C, the descriptor table, bad input and misbehaving peers.
# Each board joins the access point of a world file with wifi.radio.connect; its network K comes from the
# process id, and the simulated air hands every board on it its own address 127.0.K.N (the first, N = 2,
# unless another board holds it), so checks may run at the same time. Usage: net_test.py PATH-TO-korvane-sim CHECK
import atexit
import http.server
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import textwrap
import threading

TIMEOUT = 120
NET = 10 + os.getpid() % 240
GATEWAY = "127.0.%d.1" % NET
# The air's register of addresses is this check's own, so that a check on the same network K elsewhere
# (another test process) cannot take this one's addresses.
AIR = tempfile.mkdtemp(prefix="air_")
os.environ["TMPDIR"] = AIR
atexit.register(shutil.rmtree, AIR, True)

WORLD = """
[[access_point]]
ssid = "korvane-test"
security = "wpa2"
password = "sockets-please"
network = %d
behaviour = "accepts"

[[host]]
name = "pc.korvane.test"
address = "%s"
""" % (NET, "127.0.%d.1" % NET)
PRELUDE = """import wifi, socketpool, time
wifi.radio.connect("korvane-test", "sockets-please")
print("ip", wifi.radio.ipv4_address)
pool = socketpool.SocketPool(wifi.radio)
"""


class Board:
    """One simulated board running a program (PRELUDE first) on a fresh image, its output read by line."""

    def __init__(self, exe, code, index=0, files=None):
        self.dir = tempfile.mkdtemp(prefix="net_test_")
        path = os.path.join(self.dir, "code.py")
        with open(path, "w") as f:
            f.write(PRELUDE + textwrap.dedent(code))
        world = os.path.join(self.dir, "world.toml")
        with open(world, "w") as f:
            f.write(WORLD)
        cmd = [exe, "run", path, "--world", world, "--board-index", str(index)]
        if files:
            folder = os.path.join(self.dir, "files")
            os.mkdir(folder)
            for name, text in files.items():
                with open(os.path.join(folder, name), "w") as f:
                    f.write(textwrap.dedent(text))
            cmd += ["--files", folder]
        # The air's register of addresses (AIR) is shared by this check's boards.
        self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     cwd=self.dir)
        self.lines = []
        self.ip = None  # the address it got, once it said so

    def wait_for(self, text):
        """Reads the board's output up to a line holding text."""
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            self.lines.append(line)
            self.ip = self.ip or ip_of(line)
            if text in line:
                return
        fail("the board ended before printing %r:\n%s" % (text, "\n".join(self.lines)))

    def finish(self):
        """The exit status and the whole output."""
        out, _ = self.proc.communicate(timeout=TIMEOUT)
        self.lines += out.decode("utf-8", "replace").splitlines()
        shutil.rmtree(self.dir, ignore_errors=True)
        return self.proc.returncode, "\n".join(self.lines)


def ip_of(output):
    """The address a board printed after joining the network, or None."""
    for line in output.splitlines():
        if line.startswith("ip 127.0.%d." % NET):
            return line[3:]
    return None


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def run(exe, code, **kw):
    return Board(exe, code, **kw).finish()


def expect(output, wanted):
    """Every wanted line appears in the output, in order."""
    lines = output.splitlines()
    at = 0
    for want in wanted:
        while at < len(lines) and lines[at] != want:
            at += 1
        if at == len(lines):
            fail("missing %r in the board's output:\n%s" % (want, output))
        at += 1


def check_ok(status, output, wanted):
    if status != 0:
        fail("the board's program failed (status %d):\n%s" % (status, output))
    expect(output, wanted)


def tcp_server(handler):
    """A listening socket on the gateway; handler(conn) runs for each connection in a thread."""
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind((GATEWAY, 0))
    srv.listen(8)

    def serve():
        while True:
            try:
                conn, _ = srv.accept()
            except OSError:
                return
            threading.Thread(target=handler, args=(conn,), daemon=True).start()

    threading.Thread(target=serve, daemon=True).start()
    return srv, srv.getsockname()[1]


def client_http(exe):
    """The board fetches a page from http.server on its gateway, by the name the world's hosts table gives,
    with getaddrinfo's numbers handed to socket()."""
    folder = tempfile.mkdtemp(prefix="net_www_")
    with open(os.path.join(folder, "page.html"), "w") as f:
        f.write("<p>served by the PC</p>\n" * 200)
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *a, **k):
            super().__init__(*a, directory=folder, **k)

        def log_message(self, *args):
            pass

    handler = Handler
    httpd = http.server.ThreadingHTTPServer((GATEWAY, 0), handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    port = httpd.server_address[1]
    status, out = run(exe, """
        info = pool.getaddrinfo("PC.korvane.TEST", %d, 0, pool.SOCK_STREAM)[0]
        print(info)
        family, type, proto, _, address = info
        s = pool.socket(family, type, proto)
        s.connect(address)
        s.sendall(b"GET /page.html HTTP/1.0\\r\\nHost: board\\r\\n\\r\\n")
        data = b""
        buf = bytearray(700)
        while True:
            n = s.recv_into(buf)
            if n == 0:
                break
            data += buf[:n]
        s.close()
        head, body = data.split(b"\\r\\n\\r\\n", 1)
        print(head.split(b"\\r\\n")[0])
        print(len(body), body.count(b"served by the PC"))
    """ % port)
    httpd.shutdown()
    shutil.rmtree(folder)
    check_ok(status, out, ["(2, 1, 6, '', ('%s', %d))" % (GATEWAY, port), "b'HTTP/1.0 200 OK'", "4800 200"])


def server_curl(exe):
    """The board listens; curl on the PC gets its answer, and the board sees curl's request and address."""
    board = Board(exe, """
        s = pool.socket()
        s.bind(("", 8080))
        s.listen(2)
        print("ready")
        conn, addr = s.accept()
        print("peer", addr[0], addr[1] > 0, conn.type)
        conn.settimeout(10)
        request = b""
        buf = bytearray(256)
        while b"\\r\\n\\r\\n" not in request:
            request += buf[:conn.recv_into(buf)]
        print(request.split(b"\\r\\n")[0])
        body = b"board says hi\\n" * 1000
        conn.sendall(b"HTTP/1.0 200 OK\\r\\nContent-Length: %d\\r\\n\\r\\n" % len(body) + body)
        conn.close()
        s.close()
    """)
    board.wait_for("ready")
    curl = subprocess.run(["curl", "-s", "--max-time", "60", "http://%s:8080/hello" % board.ip], capture_output=True,
                          timeout=TIMEOUT)
    status, out = board.finish()
    check_ok(status, out, ["peer 127.0.0.1 True 1", "b'GET /hello HTTP/1.1'"])
    if curl.stdout != b"board says hi\n" * 1000:
        fail("curl got %d bytes: %r" % (len(curl.stdout), curl.stdout[:100]))


def udp(exe):
    """Datagrams from the board to the PC and back, and from the PC to a board bound to a port."""
    pc = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    pc.bind((GATEWAY, 0))
    pc.settimeout(60)
    port = pc.getsockname()[1]

    def echo():
        data, source = pc.recvfrom(100)
        pc.sendto(data.upper() + (" from %s" % source[0]).encode(), source)

    threading.Thread(target=echo, daemon=True).start()
    board = Board(exe, """
        u = pool.socket(pool.AF_INET, pool.SOCK_DGRAM)
        u.settimeout(30)
        print(u.sendto(b"hello pc", ("%s", %d)))
        buf = bytearray(100)
        n, source = u.recvfrom_into(buf)
        print(bytes(buf[:n]), source == ("%s", %d))
        try:
            u.send(b"x")
        except BrokenPipeError:
            print("send on UDP: BrokenPipeError")
        u.close()
        v = pool.socket(pool.AF_INET, pool.SOCK_DGRAM)
        v.bind(("", 5000))
        v.settimeout(30)
        print("ready")
        n, source = v.recvfrom_into(buf)
        print(bytes(buf[:n]), source[0])
    """ % (GATEWAY, port, GATEWAY, port))
    board.wait_for("ready")
    pc.sendto(b"datagram to the board", (board.ip, 5000))
    status, out = board.finish()
    check_ok(status, out, ["8", "b'HELLO PC from %s' True" % board.ip, "send on UDP: BrokenPipeError",
                           "b'datagram to the board' %s" % GATEWAY])


def two_boards(exe):
    """Two simulated boards on one network: one listens, the other connects; messages both ways. The
    accepted connection gets descriptor 0, which the platform hands out like any other."""
    server = Board(exe, """
        spare = pool.socket()
        s = pool.socket()
        spare.close()
        s.bind(("", 7000))
        s.listen(1)
        print("ready")
        conn, addr = s.accept()
        conn.settimeout(30)
        buf = bytearray(64)
        n = conn.recv_into(buf)
        print("got", bytes(buf[:n]), "from", addr[0])
        conn.sendall(b"pong from " + str(wifi.radio.ipv4_address).encode())
        conn.close()
    """)
    server.wait_for("ready")
    status, out = run(exe, """
        c = pool.socket()
        c.settimeout(30)
        c.connect(("%s", 7000))
        c.sendall(b"ping")
        buf = bytearray(64)
        print(bytes(buf[:c.recv_into(buf)]))
    """ % server.ip, index=1)
    check_ok(status, out, ["b'pong from %s'" % server.ip])
    client_ip = ip_of(out)
    status, out = server.finish()
    check_ok(status, out, ["got b'ping' from %s" % client_ip])
    if client_ip == server.ip:
        fail("both boards have the address " + client_ip)


def silent_peer():
    """A PC server that accepts and then neither reads nor says anything."""
    held = []  # kept open (and unread) until the test ends
    return tcp_server(held.append)


def timeouts(exe):
    """Time-outs on the board's clock, non-blocking modes and the time-out values the binding accepts."""
    srv, port = silent_peer()
    status, out = run(exe, """
        s = pool.socket()
        s.connect(("%s", %d))
        buf = bytearray(10)
        s.settimeout(0.2)
        start = time.monotonic()
        try:
            s.recv_into(buf)
        except OSError as e:
            print("0.2 s:", e.errno, time.monotonic() - start >= 0.2)
        for value in (0, -3):
            s.settimeout(value)
            try:
                s.recv_into(buf)
            except OSError as e:
                print(value, "->", e.errno)
        s.setblocking(False)
        try:
            s.recv_into(buf)
        except OSError as e:
            print("setblocking(False) ->", e.errno)
        for value in (None, 1e12, True):
            s.settimeout(value)
        s.setblocking(True)
        try:
            s.settimeout(float("nan"))
        except ValueError as e:
            print(e)
        s.close()
        l = pool.socket()
        l.bind(("", 6000))
        l.listen(1)
        l.settimeout(0)
        try:
            l.accept()
        except OSError as e:
            print("accept non-blocking ->", e.errno)
        l.settimeout(0.1)
        try:
            l.accept()
        except OSError as e:
            print("accept 0.1 s ->", e.errno)
        n = pool.socket()
        n.settimeout(0)
        try:
            n.connect(("%s", %d))
        except OSError as e:
            print("connect non-blocking ->", e.errno)
    """ % (GATEWAY, port, GATEWAY, port))
    srv.close()
    check_ok(status, out, ["0.2 s: 116 True", "0 -> 11", "-3 -> 11", "setblocking(False) -> 11",
                           "Invalid value NaN (not a number)", "accept non-blocking -> 11", "accept 0.1 s -> 116",
                           "connect non-blocking -> 116"])


def ctrl_c(exe):
    """Ctrl-C (the first SIGINT of a run) stops a receive that waits forever: KeyboardInterrupt, status 130."""
    srv, port = silent_peer()
    board = Board(exe, """
        s = pool.socket()
        s.connect(("%s", %d))
        print("waiting")
        s.recv_into(bytearray(10))
        print("not reached")
    """ % (GATEWAY, port))
    board.wait_for("waiting")
    board.proc.send_signal(signal.SIGINT)
    status, out = board.finish()
    srv.close()
    if status != 130 or "KeyboardInterrupt" not in out or "OSError" in out or "not reached" in out:
        fail("status %d after Ctrl-C:\n%s" % (status, out))


def descriptors(exe):
    """Seven sockets at once, the eighth refused; boot.py's seven are free again once its run ended."""
    status, out = run(exe, """
        print(open("/boot_out.txt").read().splitlines()[-1])
        held = [pool.socket(type=pool.SOCK_STREAM if i %% 2 else pool.SOCK_DGRAM) for i in range(7)]
        try:
            pool.socket()
        except RuntimeError as e:
            print(e)
        held[3].close()
        held[3] = pool.socket()
        print("reopened one")
        for h in held:
            h.close()
        for i in range(100):
            s = pool.socket()
            s.connect(("%s", %d))
        print("dropped 100 connected sockets")
        print(len([pool.socket() for i in range(6)]))
    """ % (GATEWAY, tcp_server(lambda conn: conn.close())[1]), files={"boot.py": """
        import wifi, socketpool
        pool = socketpool.SocketPool(wifi.radio)
        kept = [pool.socket() for i in range(7)]
        print("boot.py holds", len(kept))
    """})
    check_ok(status, out, ["boot.py holds 7", "Out of sockets", "reopened one", "dropped 100 connected sockets", "6"])


def bad_input(exe):
    """Closed sockets, bad addresses, ports and sizes: the binding's exceptions, and the board goes on."""
    srv, port = silent_peer()
    status, out = run(exe, """
        def attempt(what, f):
            try:
                print(what, "->", f())
            except Exception as e:
                print(what, "->", type(e).__name__, e.errno if isinstance(e, OSError) else e)
        s = pool.socket()
        s.close()
        s.close()
        attempt("recv_into closed", lambda: s.recv_into(bytearray(4)))
        attempt("send closed", lambda: s.send(b"x"))
        attempt("sendall closed", lambda: s.sendall(b"x"))
        attempt("connect closed", lambda: s.connect(("%s", %d)))
        attempt("type closed", lambda: s.type)
        t = pool.socket()
        attempt("send unconnected", lambda: t.send(b"x"))
        for address in (("1.2.3.4.5", 80), ("no.such.host", 80), ("", 80), ("10.0.0.1", 80), ("%s", 1),
                        ("x", -1), ("x", 65536), (1234, 80), ("x",), "x:80", ("%s", 2**40)):
            u = pool.socket()
            attempt(repr(address), lambda: u.connect(address))
            u.close()
        attempt("bind foreign", lambda: pool.socket().bind(("10.1.2.3", 0)))
        attempt("socket AF_INET6", lambda: pool.socket(pool.AF_INET6))
        attempt("getaddrinfo port", lambda: pool.getaddrinfo("localhost", 99999))
        attempt("getaddrinfo NUL", lambda: pool.getaddrinfo("local\\x00host", 1))
        attempt("getaddrinfo family", lambda: pool.getaddrinfo("localhost", 1, 99))
        attempt("SocketPool(None)", lambda: socketpool.SocketPool(None))
        c = pool.socket()
        c.connect(("%s", %d))
        c.settimeout(0.05)
        attempt("recv_into(bytearray(5), 10)", lambda: c.recv_into(bytearray(5), 10))
        attempt("recv_into(bytearray(0))", lambda: c.recv_into(bytearray(0)))
        attempt("recv_into(bytearray(5), -5)", lambda: c.recv_into(bytearray(5), -5))
        attempt("recv_into(bytes(5))", lambda: c.recv_into(bytes(5)))
        attempt("setsockopt TCP_NODELAY", lambda: c.setsockopt(pool.IPPROTO_TCP, pool.TCP_NODELAY, 1))
        attempt("setsockopt SO_REUSEADDR", lambda: c.setsockopt(pool.SOL_SOCKET, pool.SO_REUSEADDR, True))
        attempt("setsockopt unknown", lambda: c.setsockopt(pool.SOL_SOCKET, 999, 1))
        m = pool.socket(pool.AF_INET, pool.SOCK_DGRAM)
        attempt("IP_MULTICAST_TTL", lambda: m.setsockopt(pool.IPPROTO_IP, pool.IP_MULTICAST_TTL, b"\\x02"))
        attempt("sendto bad port", lambda: m.sendto(b"x", ("%s", -2)))
        attempt("sendto big", lambda: m.sendto(bytes(100000), ("%s", 9)))
        attempt("datagram proto", lambda: pool.socket(type=pool.SOCK_DGRAM, proto=6).type)
        attempt("listen on UDP", lambda: m.listen(1))
        d = pool.socket()
        d.connect(("%s", %d))
        wifi.radio.enabled = False
        attempt("send after the radio went off", lambda: d.send(b"x"))
        attempt("recv_into after the radio went off", lambda: d.recv_into(bytearray(1)))
        attempt("connect after the radio went off", lambda: pool.socket().connect(("%s", %d)))
        d.close()
        wifi.radio.enabled = True
        wifi.radio.connect("korvane-test", "sockets-please")
        chunk = bytes(50000)
        try:
            for i in range(400):
                c.sendall(chunk)
            print("sent 20 MB to a peer that reads none")
        except OSError as e:
            print("sendall to a full peer ->", type(e).__name__, e.errno)
    """ % ((GATEWAY, port) + (GATEWAY,) * 2 + (GATEWAY, port) + (GATEWAY,) * 2 + (GATEWAY, port) * 2))
    srv.close()
    check_ok(status, out, [
        "recv_into closed -> OSError 9", "send closed -> OSError 9", "sendall closed -> OSError 9",
        "connect closed -> OSError 9", "type closed -> 1", "send unconnected -> BrokenPipeError 32",
        "('1.2.3.4.5', 80) -> gaierror -2", "('no.such.host', 80) -> gaierror -2",
        "('', 80) -> gaierror -2", "('10.0.0.1', 80) -> OSError 114", "('%s', 1) -> ConnectionRefusedError 111" % GATEWAY,
        "('x', -1) -> ValueError port must be >= 0", "('x', 65536) -> ValueError port must be 0-65535",
        "(1234, 80) -> TypeError host must be of type str, not int",
        "('x',) -> ValueError requested length 2 but object has length 1",
        "'x:80' -> TypeError object 'str' isn't a tuple or list",
        "('%s', 1099511627776) -> OverflowError overflow converting long int to machine word" % GATEWAY,
        "bind foreign -> OSError 125", "socket AF_INET6 -> NotImplementedError Unsupported socket type",
        "getaddrinfo port -> ValueError port must be 0-65535", "getaddrinfo NUL -> gaierror -2",
        "getaddrinfo family -> gaierror -6",
        "SocketPool(None) -> ValueError SocketPool can only be used with wifi.radio or hostnetwork.HostNetwork",
        "recv_into(bytearray(5), 10) -> ValueError buffer too small for requested bytes",
        "recv_into(bytearray(0)) -> 0", "recv_into(bytearray(5), -5) -> TimeoutError 116",
        "recv_into(bytes(5)) -> TypeError object with buffer protocol required",
        "setsockopt TCP_NODELAY -> None", "setsockopt SO_REUSEADDR -> None", "setsockopt unknown -> OSError 109",
        "IP_MULTICAST_TTL -> None", "sendto bad port -> ValueError port must be >= 0",
        "sendto big -> BrokenPipeError 32", "datagram proto -> 2", "listen on UDP -> None",
        "send after the radio went off -> OSError 115", "recv_into after the radio went off -> OSError 115",
        "connect after the radio went off -> OSError 114", "sendall to a full peer -> TimeoutError 116",
    ])


def peers(exe):
    """A peer that half-closes gets the board's answer; one that resets is an OSError; a closed peer is the
    end of the stream on a waiting socket and ENOTCONN on a non-blocking one."""
    got = {}

    def half_close(conn):
        conn.sendall(b"question")
        conn.shutdown(socket.SHUT_WR)
        got["answer"] = conn.makefile("rb").read()
        conn.close()

    def reset(conn):
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        conn.recv(10)
        conn.close()

    def hang_up(conn):
        conn.close()

    servers = [tcp_server(f) for f in (half_close, reset, hang_up)]
    status, out = run(exe, """
        buf = bytearray(64)
        s = pool.socket()
        s.settimeout(10)
        s.connect(("%s", %d))
        q = b""
        while True:
            n = s.recv_into(buf)
            if n == 0:
                break
            q += buf[:n]
        print("half-close:", q)
        s.sendall(b"answer after " + q)
        s.close()
        r = pool.socket()
        r.settimeout(10)
        r.connect(("%s", %d))
        r.send(b"go")
        try:
            r.recv_into(buf)
            r.recv_into(buf)
        except OSError as e:
            print("reset:", e.errno)
        for timeout in (10, 0):
            h = pool.socket()
            h.connect(("%s", %d))
            time.sleep(0.3)
            h.settimeout(timeout)
            try:
                print("hang-up", timeout, "->", h.recv_into(buf))
            except OSError as e:
                print("hang-up", timeout, "->", e.errno)
            try:
                h.send(b"x")
            except BrokenPipeError:
                print("then send: BrokenPipeError")
            except OSError as e:
                print("then send:", e.errno)
    """ % (GATEWAY, servers[0][1], GATEWAY, servers[1][1], GATEWAY, servers[2][1]))
    for srv, _ in servers:
        srv.close()
    check_ok(status, out, ["half-close: b'question'", "reset: 104", "hang-up 10 -> 0", "hang-up 0 -> 128",
                           "then send: BrokenPipeError"])
    if got.get("answer") != b"answer after question":
        fail("the half-closed peer got %r" % got.get("answer"))


def stream_poll(exe):
    """select.poll over sockets (the stream protocol's poll): writable at once, readable only once the peer
    has sent, then the listener readable when a connection waits; getaddrinfo's canonical name on request."""
    go = threading.Event()

    def later(conn):
        go.wait(60)
        conn.sendall(b"now")

    srv, port = tcp_server(later)
    board = Board(exe, """
        import select
        s = pool.socket()
        s.connect(("%s", %d))
        p = select.poll()
        p.register(s, select.POLLIN | select.POLLOUT)
        print("first", [mask for obj, mask in p.poll(0)] == [select.POLLOUT])
        p.modify(s, select.POLLIN)
        print("nothing yet", p.poll(50))
        print("ready")
        ready = p.poll(30000)
        print("then", len(ready), ready[0][0] is s, ready[0][1] == select.POLLIN)
        l = pool.socket()
        l.bind(("", 6500))
        l.listen(1)
        c = pool.socket()
        c.connect((str(wifi.radio.ipv4_address), 6500))
        q = select.poll()
        q.register(l, select.POLLIN)
        print("listener", len(q.poll(30000)))
        print(pool.getaddrinfo("localhost", 7, 0, 0, 0, 2)[0][3], repr(pool.getaddrinfo("localhost", 7)[0][3]))
    """ % (GATEWAY, port))
    board.wait_for("ready")
    go.set()
    status, out = board.finish()
    srv.close()
    check_ok(status, out, ["first True", "nothing yet []", "then 1 True True", "listener 1", "localhost ''"])


CHECKS = {f.__name__: f for f in (client_http, server_curl, udp, two_boards, timeouts, ctrl_c, descriptors, bad_input,
                                  peers, stream_poll)}

if __name__ == "__main__":
    CHECKS[sys.argv[2]](os.path.abspath(sys.argv[1]))
    print("ok")
