# TLS between a client and a server context in one program, over a socket-like pair written in Python:
# each end's recv_into, finding nothing to read, lets the other side's TLS socket take a step.
import gc
import ssl

EAGAIN = 11


class End:
    type = 1

    def __init__(self):
        self.inbox = bytearray()
        self.peer = None
        self.step = None
        self.closed = False
        self.timeout = "unset"

    def send(self, view):
        self.peer.inbox.extend(view)
        return len(view)

    def recv_into(self, view):
        if not self.inbox and self.step is not None:
            self.step()
        if not self.inbox:
            if self.peer.closed:
                return 0
            raise OSError(EAGAIN)
        n = min(len(view), len(self.inbox))
        view[:n] = self.inbox[:n]
        self.inbox = self.inbox[n:]
        return n

    def close(self):
        self.closed = True

    def connect(self, address):
        self.address = address

    def bind(self, address):
        self.bound = address

    def listen(self, backlog):
        self.backlog = backlog

    def accept(self):
        return self.pending, ("10.0.0.2", 4321)

    def settimeout(self, value):
        self.timeout = value

    def setsockopt(self, level, name, value):
        self.option = (level, name, value)


def pair():
    a, b = End(), End()
    a.peer, b.peer = b, a
    return a, b


def stepper(tls):
    # One non-blocking step of the other side: a read drives its handshake as far as the data allows.
    buf = bytearray(64)

    def step():
        try:
            n = tls.recv_into(buf)
            step.received += bytes(buf[:n])
        except OSError as e:
            if e.errno != EAGAIN:
                step.error = e
    step.received = b""
    step.error = None
    return step


CA = open("ca.pem").read()
OTHER_CA = open("other_ca.pem").read()


def server_context(cert="server", cadata=None):
    ctx = ssl.SSLContext()
    ctx.load_cert_chain(cert + ".pem", cert + ".key")
    if cadata is not None:
        ctx.load_verify_locations(cadata=cadata)
    return ctx


def client_context(cadata=CA):
    ctx = ssl.create_default_context()
    if cadata is not None:
        ctx.load_verify_locations(cadata=cadata)
    return ctx


def handshake(client_ctx, server_ctx, hostname="localhost"):
    """Connects a client TLS socket to a server one; returns (client, server, client end, server end)."""
    c_end, s_end = pair()
    server = server_ctx.wrap_socket(s_end, server_side=True)
    client = client_ctx.wrap_socket(c_end, server_hostname=hostname)
    c_end.step = stepper(server)
    client.connect(("localhost", 443))
    return client, server, c_end, s_end


def close_all(*sockets):
    # A connection holds about 33 KiB of the board's RAM until it is closed (or collected).
    for s in sockets:
        s.close()


def outcome(f):
    try:
        return f()
    except BaseException as e:
        return "%s %s" % (type(e).__name__, e.args[0] if e.args else "")


# A verified connection both ways, then data in both directions and the close notification.
client, server, c_end, s_end = handshake(client_context(), server_context())
print("connected", c_end.address)
print("send", client.send(b"hello over tls"))
buf = bytearray(100)
n = server.recv_into(buf)
print("server got", bytes(buf[:n]))
print("server send", server.send(b"and back"))
n = client.recv_into(buf, 5)
print("client got", bytes(buf[:n]), "then", bytes(buf[:client.recv_into(buf)]))
print("empty buffer", client.recv_into(bytearray(0)))
print("nothing to read", outcome(lambda: client.recv_into(buf)))
print("too small", outcome(lambda: client.recv_into(bytearray(4), 10)))
server.close()
s_end.closed = True
print("after the peer closed", client.recv_into(buf))
client.close()
client.close()
print("wrapped closed", c_end.closed, "on closed", outcome(lambda: client.send(b"x")), outcome(lambda: client.recv_into(buf)))

# A wrapped socket that often has nothing yet: the handshake waits and tries again.
class Slow(End):
    calls = 0

    def recv_into(self, view):
        Slow.calls += 1
        if Slow.calls % 3:
            raise OSError(EAGAIN)
        return super().recv_into(view)


c_end, s_end = Slow(), End()
c_end.peer, s_end.peer = s_end, c_end
server = server_context().wrap_socket(s_end, server_side=True)
client = client_context().wrap_socket(c_end, server_hostname="localhost")
c_end.step = stepper(server)
client.connect(("localhost", 443))
print("slow peer", client.send(b"x"), Slow.calls > 6)
close_all(client, server)

# The stream protocol: write and read go through the TLS connection.
client, server, c_end, s_end = handshake(client_context(), server_context())
print("write", client.write(b"stream bytes"))
print("read", server.read(6), server.read(6))
server.write(b"line one\nline two\n")
print("readline", client.readline())
print("non-blocking read", client.read(100))
with client:
    pass
print("with closes", c_end.closed)
server.close()

# The server as accept() runs it: a listening object hands over the connection; the client side moves
# forward whenever the server waits for it.
listener = End()
c_end, s_end = pair()
listener.pending = s_end
client = client_context().wrap_socket(c_end, server_hostname="localhost")
s_end.step = stepper(client)
tls_listener = server_context().wrap_socket(listener, server_side=True)
tls_listener.bind(("", 443))
tls_listener.listen(2)
tls_listener.settimeout(5)
tls_listener.setsockopt(1, 2, 3)
tls_listener.setblocking(False)
print("passed on", listener.bound, listener.backlog, listener.timeout, listener.option)
tls_listener.setblocking(True)
print("blocking", listener.timeout)
conn, address = tls_listener.accept()
print("accepted", type(conn).__name__, address)
client.send(b"ping")
print("conn got", bytes(buf[:conn.recv_into(buf)]))
conn.close()
client.close()
print("bind needs a pair", outcome(lambda: tls_listener.bind(("x",))))
tls_listener.close()

# A client certificate: the server asks for one (it does not demand it) and checks it against its cadata.
client_ctx = client_context()
client_ctx.load_cert_chain("client.pem", "client.key")
client, server, c_end, s_end = handshake(client_ctx, server_context(cadata=CA))
print("with client certificate", client.send(b"x"))
close_all(client, server)
client, server, c_end, s_end = handshake(client_context(), server_context(cadata=CA))
print("without client certificate", client.send(b"x"))
close_all(client, server)

# A server that demands one, and a client that checks nothing.
strict = server_context(cadata=CA)
strict.verify_mode = ssl.CERT_REQUIRED
print("verify_mode", strict.verify_mode, ssl.CERT_NONE, ssl.CERT_OPTIONAL, ssl.CERT_REQUIRED,
      outcome(lambda: setattr(strict, "verify_mode", 3)))
print("demanded, not sent", outcome(lambda: handshake(client_context(), strict)))
client_ctx = client_context()
client_ctx.load_cert_chain("client.pem", "client.key")
client, server, c_end, s_end = handshake(client_ctx, strict)
print("demanded and sent", client.send(b"x"))
close_all(client, server)
trusting = client_context(None)
trusting.verify_mode = ssl.CERT_NONE
client, server, c_end, s_end = handshake(trusting, server_context("other_server"))
print("client checking nothing", client.send(b"x"))
close_all(client, server)

# Refusals: an unknown authority, the built-in bundle, the wrong host name, a SHA-1 signature, an expired or
# self-signed certificate.
for name, client_ctx, server_ctx, host in (
        ("other root", client_context(OTHER_CA), server_context(), "localhost"),
        ("built-in bundle", client_context(None), server_context(), "localhost"),
        ("wrong host", client_context(), server_context(), "example.com"),
        ("sha1 signature", client_context(), server_context("sha1_server"), "localhost"),
        ("expired", client_context(), server_context("expired_server"), "localhost"),
        ("expired under the bundle", client_context(None), server_context("expired_server"), "localhost"),
        ("self-signed", client_context(), server_context("self_signed"), "localhost"),
        ("server under another root", client_context(), server_context("other_server"), "localhost")):
    c_end, s_end = pair()
    server = server_ctx.wrap_socket(s_end, server_side=True)
    client = client_ctx.wrap_socket(c_end, server_hostname=host)
    c_end.step = stepper(server)
    result = outcome(lambda: client.connect(("localhost", 443)))
    print(name, result, "| wrapped still open", not c_end.closed, end=" ")
    print("| send", outcome(lambda: client.send(b"x")), end=" ")
    close_all(client, server)
    print("| closed after close", c_end.closed)

# No authorities at all: cadata="" turns verification off; set_default_verify_paths brings the bundle back.
ctx = client_context("")
client, server, c_end, s_end = handshake(ctx, server_context("other_server"))
print("unverified", client.send(b"x"))
close_all(client, server)
ctx.set_default_verify_paths()
print("bundle again", outcome(lambda: handshake(ctx, server_context())))
ctx.check_hostname = True
print("check_hostname", ctx.check_hostname)

# Bad PEM text, and keys or certificates that do not parse.
print("cadata garbage", outcome(lambda: client_context("-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n").wrap_socket(End())))
print("cadata not str", outcome(lambda: ssl.SSLContext().load_verify_locations(cadata=b"x")))
ctx = ssl.SSLContext()
ctx.load_cert_chain("garbage.pem", "server.key")
print("bad cert", outcome(lambda: ctx.wrap_socket(End(), server_side=True)))
ctx.load_cert_chain("server.pem", "garbage.pem")
print("bad key", outcome(lambda: ctx.wrap_socket(End(), server_side=True)))
ctx.load_cert_chain("server_and_key.pem")
print("key from the certificate file", outcome(lambda: ctx.wrap_socket(End(), server_side=True)))
print("missing file", outcome(lambda: ctx.load_cert_chain("nothere.pem")))
print("protocol argument", type(ssl.SSLContext(2)).__name__, outcome(lambda: ssl.SSLContext(1, 2)))


# Wrapped objects that misbehave: every failure is an exception, the wrapped object can still be closed.
class Broken(End):
    def __init__(self, how):
        super().__init__()
        self.how = how

    def recv_into(self, view):
        if self.how == "raise errno":
            raise OSError(104)
        if self.how == "interrupt":
            raise KeyboardInterrupt
        if self.how == "raise other":
            raise ValueError("no")
        if self.how == "str":
            return "abc"
        if self.how == "too many":
            return len(view) + 10
        if self.how == "none":
            return None
        if self.how == "negative":
            return -3

    def send(self, view):
        if self.how == "send raises":
            raise OSError(32)
        return len(view)


for how in ("raise errno", "interrupt", "raise other", "str", "too many", "none", "negative", "send raises"):
    s = Broken(how)
    tls = client_context().wrap_socket(s, server_hostname="localhost")
    print(how, outcome(lambda: tls.connect(("h", 1))), end=" ")
    tls.close()
    print("closed", s.closed)


class Missing:
    type = 1

    def close(self):
        pass


print("missing methods", outcome(lambda: ssl.SSLContext().wrap_socket(Missing())))
print("no type", outcome(lambda: ssl.SSLContext().wrap_socket(object())))


# A garbage answer to the client hello, and a thousand failed handshakes that leave the heap as it was.
class Garbage(End):
    def send(self, view):
        return len(view)

    def recv_into(self, view):
        view[:] = b"\x15" * len(view)
        return len(view)


def failed_handshakes(n):
    ctx = client_context()
    for i in range(n):
        s = Garbage()
        tls = ctx.wrap_socket(s)
        try:
            tls.connect(("h", 1))
        except OSError:
            pass
        tls.close()


print("garbage", outcome(lambda: client_context().wrap_socket(Garbage()).connect(("h", 1))))


# A TLS socket nobody holds is closed by the collector, wrapped socket included.
def dropped():
    client, server, c_end, s_end = handshake(client_context(), server_context())
    c_end.step = None  # the stepper holds the server
    return c_end, s_end


c_end, s_end = dropped()
gc.collect()
print("collected socket closed", c_end.closed)


# A connection that accept() cannot hand over is closed there: the program never gets hold of it.
class Datagram(End):
    type = 2


for accepted in (Garbage(), Datagram()):
    listener = End()
    listener.pending = accepted
    tls_listener = server_context().wrap_socket(listener, server_side=True)
    print("accept refused", outcome(tls_listener.accept), "| accepted socket closed", accepted.closed)
    tls_listener.close()
failed_handshakes(20)
gc.collect()
before = gc.mem_alloc()
failed_handshakes(1000)
gc.collect()
growth = gc.mem_alloc() - before
print("heap growth under 1 KiB", growth < 1024)
