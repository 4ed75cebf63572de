#!/usr/bin/python3
"""The web workflow end to end, as curl, a WebSocket client and hostile clients on the PC meet it: every
endpoint and status, uploads and downloads byte for byte, the serial console over the WebSocket, and a
server that keeps answering (and a program that keeps running) through garbage, stalls and floods.

The board joins the access point of a world file from settings.toml and serves on 127.0.K.2; K comes from
the process id so checks may run at the same time. Usage: web_test.py PATH-TO-korvane-sim CHECK"""
import atexit
import base64
import concurrent.futures
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import textwrap
import time

TIMEOUT = 120
NET = 10 + (os.getpid() * 7) % 240
BOARD = "127.0.%d.2" % NET
# The air's register of addresses is this check's own, so that a check on the same network K elsewhere
# (another test process) cannot take this one's addresses.
AIR = tempfile.mkdtemp(prefix="air_")
os.environ["TMPDIR"] = AIR
atexit.register(shutil.rmtree, AIR, True)
PORT = 8080
PASSWORD = "web-secret"
AUTH = "Basic " + base64.b64encode((":" + PASSWORD).encode()).decode()
WORLD = """
[[access_point]]
ssid = "home"
security = "wpa2"
password = "wifi-password"
network = %d
behaviour = "accepts"
""" % NET
SETTINGS = """KORVY_WIFI_SSID = "home"
KORVY_WIFI_PASSWORD = "wifi-password"
KORVY_WEB_API_PASSWORD = "%s"
KORVY_WEB_API_PORT = %d
""" % (PASSWORD, PORT)
# The program keeps counting, so a check can see that it ran on while the server was busy.
COUNTER = """
import time
print("ready")
n = 0
while True:
    n += 1
    if n % 20 == 0:
        print("tick", n)
    time.sleep(0.05)
"""


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


class Board:
    """A simulated board (the whole board, its console on a pipe) with code.py and the web workflow's
    settings on its drive."""

    def __init__(self, exe, code, settings=SETTINGS, files=None, extra=()):
        self.dir = tempfile.mkdtemp(prefix="web_test_")
        files = dict(files or {})
        files["code.py"] = textwrap.dedent(code).encode()
        files["settings.toml"] = settings.encode()
        paths = []
        for name, data in files.items():
            paths.append(os.path.join(self.dir, name))
            with open(paths[-1], "wb") as f:
                f.write(data)
        image = os.path.join(self.dir, "flash.img")
        empty = os.path.join(self.dir, "empty.py")
        with open(empty, "w") as f:
            f.write("pass\n")
        # The board makes its drive (starter files included) on a first run; then the test's files go on.
        subprocess.run([exe, "run", empty, "--image", image], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        subprocess.run([exe, "drive", "put", "--image", image] + paths + ["/"], check=True)
        world = os.path.join(self.dir, "world.toml")
        with open(world, "w") as f:
            f.write(WORLD)
        self.exe, self.image = exe, image
        self.proc = subprocess.Popen([exe, "--image", image, "--world", world] + list(extra), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=self.dir)
        self.lines = []

    def wait_for(self, text, timeout=TIMEOUT):
        deadline = time.time() + timeout
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            self.lines.append(line)
            if text in line:
                return line
            if time.time() > deadline:
                break
        fail("the board did not print %r:\n%s" % (text, "\n".join(self.lines)))

    def stop(self, check_drive=False):
        """Pulls the plug; with check_drive the drive must then be free of faults."""
        self.proc.kill()
        self.proc.wait()
        if check_drive:
            fsck = subprocess.run([self.exe, "drive", "fsck", "--image", self.image], capture_output=True, text=True)
            if fsck.returncode != 0:
                fail("the drive has faults:\n%s%s" % (fsck.stdout, fsck.stderr))
        shutil.rmtree(self.dir, ignore_errors=True)


def request(raw, read_all=True, timeout=10):
    """Sends raw bytes to the board's server; returns everything it answered until it closed."""
    s = socket.create_connection((BOARD, PORT), timeout=timeout)
    s.sendall(raw)
    data = b""
    try:
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
            if not read_all:
                break
    except (socket.timeout, ConnectionResetError):
        pass
    s.close()
    return data


def http(method, path, headers=None, body=b"", auth=True):
    """One request as a browser or curl would send it; returns (status line, headers dict, body)."""
    head = "%s %s HTTP/1.1\r\nHost: %s:%d\r\n" % (method, path, BOARD, PORT)
    if auth:
        head += "Authorization: %s\r\n" % AUTH
    for k, v in (headers or {}).items():
        head += "%s: %s\r\n" % (k, v)
    if (body or method == "PUT") and "Content-Length" not in (headers or {}):
        head += "Content-Length: %d\r\n" % len(body)
    answer = request(head.encode() + b"\r\n" + body)
    head_bytes, _, rest = answer.partition(b"\r\n\r\n")
    lines = head_bytes.decode("latin-1").split("\r\n")
    fields = {}
    for line in lines[1:]:
        k, _, v = line.partition(":")
        fields[k.strip().lower()] = v.strip()
    if fields.get("transfer-encoding") == "chunked":
        body_out = b""
        while rest:
            size_text, _, rest = rest.partition(b"\r\n")
            n = int(size_text, 16)
            if n == 0:
                break
            body_out += rest[:n]
            rest = rest[n + 2:]
        rest = body_out
    return lines[0], fields, rest


def wait_for_server(board):
    board.wait_for("ready")
    deadline = time.time() + 30
    while time.time() < deadline:
        try:
            if http("GET", "/kv/devices.json")[0].startswith("HTTP/1.1 200"):
                return
        except OSError:
            time.sleep(0.2)
    fail("the server never answered:\n%s" % "\n".join(board.lines))


def endpoints(exe):
    """Every page and answer with its status; byte-exact where the format is fixed."""
    board = Board(exe, COUNTER)
    try:
        wait_for_server(board)
        status, fields, body = http("GET", "/kv/version.json", auth=False)
        if status != "HTTP/1.1 200 OK" or b'"ip": "%s"' % BOARD.encode() not in body or \
                b'"web_api_version": 4' not in body or b'"port": %d' % PORT not in body:
            fail("version.json: %s %r" % (status, body))
        cases = [  # method, path, extra headers, auth, expected status line
            ("GET", "/kv/devices.json", {}, False, "HTTP/1.1 200 OK"),
            ("GET", "/kv/diskinfo.json", {}, False, "HTTP/1.1 200 OK"),
            ("POST", "/kv/version.json", {}, False, "HTTP/1.1 405 Method Not Allowed"),
            ("GET", "/kv/none.json", {}, False, "HTTP/1.1 404 Not Found"),
            ("GET", "/", {}, False, "HTTP/1.1 200 OK"),
            ("GET", "/style.css", {}, False, "HTTP/1.1 200 OK"),
            ("GET", "/favicon.ico", {}, False, "HTTP/1.1 200 OK"),
            ("GET", "/code/", {}, False, "HTTP/1.1 200 OK"),
            ("DELETE", "/style.css", {}, False, "HTTP/1.1 405 Method Not Allowed"),
            ("GET", "/nothing-here", {}, False, "HTTP/1.1 404 Not Found"),
            ("GET", "/fs/", {}, False, "HTTP/1.1 401 Unauthorized"),
            ("GET", "/edit/", {}, False, "HTTP/1.1 401 Unauthorized"),
            ("GET", "/kv/serial/", {}, False, "HTTP/1.1 401 Unauthorized"),
            ("GET", "/fs/", {}, True, "HTTP/1.1 200 OK"),
            ("GET", "/edit/", {}, True, "HTTP/1.1 200 OK"),
            ("GET", "/kv/serial/", {}, True, "HTTP/1.1 200 OK"),
            ("GET", "/fs/lib/", {}, True, "HTTP/1.1 404 Not Found"),  # folders other than / only as JSON
            ("GET", "/fs/lib/", {"Accept": "application/json"}, True, "HTTP/1.1 200 OK"),
            ("OPTIONS", "/fs/code.py", {}, False, "HTTP/1.1 204 No Content"),
            ("GET", "/fs/", {"Origin": "http://evil.example"}, True, "HTTP/1.1 403 Forbidden"),
            ("GET", "/fs/", {"Origin": "http://localhost:5173"}, True, "HTTP/1.1 200 OK"),
            ("GET", "/fs/%2e%2e/x", {}, True, "HTTP/1.1 400 Bad Request"),
            ("GET", "/fs/a%00b", {}, True, "HTTP/1.1 400 Bad Request"),
            ("GET", "/fs/" + "p" * 300, {}, True, "HTTP/1.1 414 URI Too Long"),
        ]
        for method, path, headers, auth, want in cases:
            got = http(method, path, headers, auth=auth)[0]
            if got != want:
                fail("%s %s %s: %r, not %r" % (method, path[:40], headers, got, want))
        wrong = request(("GET /fs/ HTTP/1.1\r\nHost: %s\r\nAuthorization: Basic %s\r\n\r\n" %
                         (BOARD, base64.b64encode(b":wrong").decode())).encode())
        if not wrong.startswith(b"HTTP/1.1 401 Unauthorized\r\n") or b'WWW-Authenticate: Basic realm="Korvane"' \
                not in wrong:
            fail("a wrong password: %r" % wrong[:200])
        exact = {
            "OPTIONS": b"HTTP/1.1 204 No Content\r\nAccess-Control-Expose-Headers: Access-Control-Allow-Methods\r\n"
                       b"Access-Control-Allow-Headers: X-Timestamp, X-Destination, Content-Type, Authorization\r\n"
                       b"Access-Control-Allow-Methods:GET, OPTIONS, PUT, DELETE, MOVE\r\n"
                       b"Access-Control-Allow-Credentials: true\r\nVary: Origin, Accept, Upgrade\r\n"
                       b"Access-Control-Allow-Origin: http://localhost:8000\r\n\r\n",
        }
        got = request(("OPTIONS /fs/x HTTP/1.1\r\nHost: %s\r\nOrigin: http://localhost:8000\r\n\r\n" % BOARD).encode())
        if got != exact["OPTIONS"]:
            fail("OPTIONS answer: %r" % got)
        page = request(("GET / HTTP/1.1\r\nHost: %s\r\n\r\n" % BOARD).encode())
        if b"Content-Encoding: gzip\r\n" not in page or b"Cache-Control: max-age=31536000\r\n" not in page:
            fail("the landing page's head: %r" % page[:300])
        for raw, want in [(b"GET / HTTP/1.0\r\n\r\n", b"HTTP/1.1 501 Not Implemented\r\n\r\n"),
                          (("GET /fs/ HTTP/1.1\r\nHost: korvane.local\r\n\r\n").encode(), b"HTTP/1.1 404 Not Found")]:
            got = request(raw)
            if not got.startswith(want):
                fail("%r: %r" % (raw, got[:80]))
    finally:
        board.stop()
    print("ok")


def files(exe):
    """Uploads, downloads, folders, moves and deletes, and the reload an upload of code.py causes."""
    board = Board(exe, 'print("ready")\nimport time\nwhile True:\n    time.sleep(0.05)\n')
    try:
        wait_for_server(board)
        blob = os.urandom(100 * 1024)
        steps = [  # method, path, headers, body, expected status
            ("PUT", "/fs/big.bin", {"X-Timestamp": "1700000000000"}, blob, "HTTP/1.1 201 Created"),
            ("PUT", "/fs/my%20notes.txt", {}, b"first", "HTTP/1.1 201 Created"),
            ("PUT", "/fs/my%20notes.txt", {"Expect": "100-continue"}, b"second", "HTTP/1.1 100 Continue"),
            ("PUT", "/fs/deep/er/", {}, b"", "HTTP/1.1 201 Created"),
            ("PUT", "/fs/deep/er/", {}, b"", "HTTP/1.1 204 No Content"),
            ("PUT", "/fs/none/x.txt", {}, b"x", "HTTP/1.1 404 Not Found"),
            ("MOVE", "/fs/deep/", {"X-Destination": "/fs/moved/"}, b"", "HTTP/1.1 201 Created"),
            ("MOVE", "/fs/moved/", {"X-Destination": "/fs/lib/"}, b"", "HTTP/1.1 412 Precondition Failed"),
            ("DELETE", "/fs/moved/", {}, b"", "HTTP/1.1 204 No Content"),
            ("DELETE", "/fs/moved/", {}, b"", "HTTP/1.1 404 Not Found"),
            ("PUT", "/fs/huge.bin", {"Expect": "100-continue", "Content-Length": "50000000"}, b"",
             "HTTP/1.1 417 Expectation Failed"),
        ]
        for method, path, headers, body, want in steps:
            got = http(method, path, headers, body)[0]
            if got != want:
                fail("%s %s: %r, not %r" % (method, path, got, want))
        status, fields, body = http("GET", "/fs/big.bin")
        if status != "HTTP/1.1 200 OK" or body != blob or fields.get("content-type") != \
                "application/octet-stream":
            fail("the 100 KiB download differs (%s, %d bytes)" % (status, len(body)))
        # The same round trip with curl, as a person at the PC would make it.
        sent, got = os.path.join(board.dir, "sent.bin"), os.path.join(board.dir, "got.bin")
        with open(sent, "wb") as f:
            f.write(os.urandom(100 * 1024))
        base = "http://%s:%d/fs" % (BOARD, PORT)
        for args in (["-T", sent, base + "/curl.bin"], ["-o", got, base + "/curl.bin"],
                     ["-X", "MOVE", "-H", "X-Destination: /fs/lib/curl.bin", base + "/curl.bin"]):
            done = subprocess.run(["curl", "-sS", "--fail", "-u", ":" + PASSWORD] + args, capture_output=True,
                                  text=True, timeout=60)
            if done.returncode != 0:
                fail("curl %s: %s" % (" ".join(args), done.stderr))
        if open(sent, "rb").read() != open(got, "rb").read():
            fail("curl's download differs from its upload")
        if http("GET", "/fs/lib/curl.bin")[0] != "HTTP/1.1 200 OK":
            fail("curl's MOVE")
        if http("GET", "/fs/my%20notes.txt")[2] != b"second":
            fail("the file with a space in its name")
        listing = http("GET", "/fs/", {"Accept": "application/json"})[2].decode()
        if '"name": "big.bin","directory": false, "modified_ns": 1700000000' not in listing or \
                '"file_size": %d }' % len(blob) not in listing:
            fail("the listing: %s" % listing[:400])
        # A client that goes away in the middle of a body leaves the old file as it was.
        s = socket.create_connection((BOARD, PORT), timeout=10)
        s.sendall(("PUT /fs/my%%20notes.txt HTTP/1.1\r\nHost: %s\r\nAuthorization: %s\r\nContent-Length: 1000\r\n\r\n"
                   % (BOARD, AUTH)).encode() + b"partial")
        time.sleep(0.3)
        s.close()
        time.sleep(0.3)
        if http("GET", "/fs/my%20notes.txt")[2] != b"second":
            fail("a cut-off upload changed the file")
        # A new code.py reruns the program.
        if http("PUT", "/fs/code.py", {}, b'print("new code")\n')[0] != "HTTP/1.1 204 No Content":
            fail("PUT code.py")
        board.wait_for("new code", timeout=30)
        time.sleep(1.5)  # past the drive's flush interval
    finally:
        board.stop(check_drive=True)
    print("ok")


def websocket_console(exe):
    """The console over /kv/serial/: output arrives as text frames, typed lines reach input(), Ctrl-C stops."""
    import websocket  # Debian's python3-websocket
    code = """
    print("ready")
    while True:
        line = input()
        print("=", eval(line))
    """
    board = Board(exe, code)
    try:
        wait_for_server(board)
        ws = websocket.create_connection("ws://%s:%d/kv/serial/" % (BOARD, PORT), header=["Authorization: " + AUTH],
                                         timeout=10)
        ws.send("1+1\r")
        seen = ""
        deadline = time.time() + 20
        while "= 2" not in seen and time.time() < deadline:
            seen += ws.recv()
        if "= 2" not in seen:
            fail("no answer over the WebSocket: %r" % seen)
        ws.ping("beat")
        ws.send("\x03")
        deadline = time.time() + 20
        while "KeyboardInterrupt" not in seen and time.time() < deadline:
            seen += ws.recv()
        if "KeyboardInterrupt" not in seen:
            fail("Ctrl-C over the WebSocket did not interrupt: %r" % seen[-300:])
        ws.close()
    finally:
        board.stop()
    print("ok")


def hostile(exe):
    """Garbage, oversize fields, lying lengths, stalls and floods: the server answers afterwards and the
    program ran on throughout."""
    board = Board(exe, COUNTER)
    try:
        wait_for_server(board)
        attacks = [
            os.urandom(3000),
            b"G" * 5000 + b" / HTTP/1.1\r\n\r\n",
            b"GET /" + b"a" * 10000 + b" HTTP/1.1\r\n\r\n",
            b"GET / HTTP/1.1\r\n" + b"X-" + b"k" * 5000 + b": " + b"v" * 5000 + b"\r\n\r\n",
            b"GET / HTTP/1.1\r\nHost:nospace\r\n\r\n",
            ("PUT /fs/x.txt HTTP/1.1\r\nAuthorization: %s\r\nContent-Length: -5\r\n\r\n" % AUTH).encode(),
            ("PUT /fs/x.txt HTTP/1.1\r\nAuthorization: %s\r\nContent-Length: 99999999999999999999\r\n\r\n"
             % AUTH).encode(),
            ("PUT /fs/x.txt HTTP/1.1\r\nAuthorization: %s\r\nContent-Length: 10\r\n\r\n" % AUTH).encode() + b"y" * 500,
            ("GET /kv/serial/ HTTP/1.1\r\nAuthorization: %s\r\nUpgrade: websocket\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n" % AUTH).encode() +
            b"\x81\xff" + b"\xff" * 8 + os.urandom(64),
            b"\r\n" * 3000,
        ]
        for raw in attacks:
            try:
                request(raw, timeout=8)
            except OSError:
                pass
        # A slow client: half a head, then nothing; a flood of connections at once.
        slow = socket.create_connection((BOARD, PORT), timeout=10)
        slow.sendall(b"GET /fs/ HTTP/1.1\r\nHost: ")
        def connect(_):
            try:
                return socket.create_connection((BOARD, PORT), timeout=2)
            except OSError:
                return None  # beyond the backlog of one: the PC gives up, as it should

        with concurrent.futures.ThreadPoolExecutor(20) as pool:
            flood = list(pool.map(connect, range(20)))
        for s in flood:
            if s is not None:
                s.close()
        status = http("GET", "/kv/version.json")[0]
        slow.close()
        if status != "HTTP/1.1 200 OK":
            fail("after the attacks: %r" % status)
        if http("GET", "/fs/x.txt")[0] not in ("HTTP/1.1 404 Not Found", "HTTP/1.1 200 OK"):
            fail("the drive after the attacks")
        first = board.wait_for("tick")
        later = board.wait_for("tick")
        if int(later.split()[1]) <= int(first.split()[1]):
            fail("the program stopped counting")
        time.sleep(1.5)  # past the drive's flush interval
    finally:
        board.stop(check_drive=True)
    print("ok")


def settings(exe):
    """Without an API password (or with an empty one) the board joins Wi-Fi but serves nothing."""
    for text in (SETTINGS.replace('KORVY_WEB_API_PASSWORD = "%s"\n' % PASSWORD, ""),
                 SETTINGS.replace('"%s"' % PASSWORD, '""')):
        board = Board(exe, 'import wifi, time\nprint("ready", wifi.radio.ipv4_address)\ntime.sleep(3)\n'
                      'print("end")\n', settings=text)
        try:
            board.wait_for("ready %s" % BOARD)
            time.sleep(1)
            try:
                request(b"GET / HTTP/1.1\r\n\r\n", timeout=2)
                fail("a server runs without an API password:\n" + text)
            except OSError:
                pass
        finally:
            board.stop()
    print("ok")


def browser(exe):
    """The pages in Debian's chromium: landing page, file browser with an upload, the editor saving code.py
    (seen rerunning in the browser's terminal), and 1+1 typed at the REPL. Screenshots stay in SHOTS_DIR
    (default: a folder next to the test's build) for a person to look at."""
    here = os.path.dirname(os.path.abspath(__file__))
    script = os.path.join(here, "browser", "browser_test.js")
    if not os.path.isdir(os.path.join(here, "browser", "node_modules", "playwright-core")):
        fail("playwright-core is not installed: run tools/setup-deps.sh")
    shots = os.environ.get("SHOTS_DIR") or tempfile.mkdtemp(prefix="web_shots_")
    os.makedirs(shots, exist_ok=True)
    board = Board(exe, 'print("ready")\n')
    try:
        wait_for_server(board)
        done = subprocess.run(["node", script, "http://%s:%d" % (BOARD, PORT), PASSWORD, shots],
                              capture_output=True, text=True, timeout=180)
        if done.returncode != 0:
            fail("the browser test: %s%s\n%s" % (done.stdout, done.stderr, "\n".join(board.lines[-30:])))
    finally:
        board.stop()
    print("ok; screenshots in", shots)


def usb_writes(exe):
    """While a USB host holds the drive, uploads answer 409 and leave the file alone; reads go on; once the
    host lets go (unplugged), uploads work again."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "usb"))
    import usbip_host
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    board = Board(exe, 'print("ready")\nimport time\nwhile True:\n    time.sleep(0.05)\n',
                  extra=["--usbip", "127.0.0.1:%d" % port])
    try:
        wait_for_server(board)
        dev = usbip_host.Device(port)
        dev.set_configuration(1)
        drive = usbip_host.MassStorage(dev, 3, 0x83)
        sectors, _ = drive.capacity()
        if drive.command(bytes(6))[0] != 0:  # TEST UNIT READY: the host takes the drive
            fail("the USB host could not take the drive")
        if drive.write(sectors - 3, bytes(512))[0] != 0:
            fail("the USB host could not write")
        status, _, body = http("PUT", "/fs/code.py", {}, b'print("from the web")\n')
        if status != "HTTP/1.1 409 Conflict" or body != b"USB storage active.":
            fail("an upload while the USB host holds the drive: %r %r" % (status, body))
        if http("GET", "/fs/code.py")[2].startswith(b'print("from the web")'):
            fail("the refused upload changed the file")
        if http("GET", "/fs/", {"Accept": "application/json"})[0] != "HTTP/1.1 200 OK":
            fail("reads while the USB host holds the drive")
        dev.close()  # unplugged: the host's hold ends
        deadline = time.time() + 20
        while http("PUT", "/fs/after.txt", {}, b"x")[0] == "HTTP/1.1 409 Conflict" and time.time() < deadline:
            time.sleep(0.2)
        if http("GET", "/fs/after.txt")[2] != b"x":
            fail("uploads after the USB host let go")
    finally:
        board.stop()
    print("ok")


CHECKS = {"usb": usb_writes, "browser": browser, "endpoints": endpoints, "files": files, "websocket": websocket_console, "hostile": hostile,
          "settings": settings}

if __name__ == "__main__":
    CHECKS[sys.argv[2]](sys.argv[1])
