#!/usr/bin/python3
# The board's USB port end to end over USB/IP, as a computer meets it: descriptors byte for byte, Debian's
# usbip listing the board, and the KORVY drive through the bulk-only transport with its errors.
# Usage: usb_test.py PATH-TO-korvane-sim CHECK
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import usbip_host  # noqa: E402

TIMEOUT = 30

DEVICE = bytes.fromhex("12 01 00 02 EF 02 01 40 09 12 0C 00 04 04 01 02 00 01")


def cdc(first_interface, ep, name_index):
    comm, data = first_interface, first_interface + 1
    return bytes([8, 0x0B, comm, 2, 2, 2, 0, 0, 9, 4, comm, 0, 1, 2, 2, 0, name_index,
                  5, 0x24, 0, 0x10, 1, 5, 0x24, 1, 0, data, 4, 0x24, 2, 2, 5, 0x24, 6, comm, data,
                  7, 5, 0x80 | ep, 3, 16, 0, 10, 9, 4, data, 0, 2, 0x0A, 0, 0, 0,
                  7, 5, ep + 1, 2, 64, 0, 0, 7, 5, 0x80 | (ep + 1), 2, 64, 0, 0])


def msc(interface, ep):
    return bytes([9, 4, interface, 0, 2, 8, 6, 0x50, 0, 7, 5, ep, 2, 64, 0, 0, 7, 5, 0x80 | ep, 2, 64, 0, 0])


KEYBOARD = bytes.fromhex(
    "05 01 09 06 A1 01 85 01 05 07 19 E0 29 E7 15 00 25 01 75 01 95 08 81 02 95 01 75 08 81 01 95 05 75 01 05 08"
    "19 01 29 05 91 02 95 01 75 03 91 01 95 06 75 08 15 00 26 FF 00 05 07 19 00 2A FF 00 81 00 C0")
MOUSE = bytes.fromhex(
    "05 01 09 02 A1 01 09 01 A1 00 85 02 05 09 19 01 29 05 15 00 25 01 95 05 75 01 81 02 95 01 75 03 81 01 05 01"
    "09 30 09 31 15 81 25 7F 75 08 95 02 81 06 09 38 15 81 25 7F 75 08 95 01 81 06 C0 C0")
CONSUMER_CONTROL = bytes.fromhex("05 0C 09 01 A1 01 85 03 75 10 95 01 15 01 26 8C 02 19 01 2A 8C 02 81 00 C0")


def hid(interface, ep, report_descriptor, boot_device=0):
    n = len(report_descriptor)
    return bytes([9, 4, interface, 0, 2, 3, 1 if boot_device else 0, boot_device, 0,
                  9, 0x21, 0x11, 0x01, 0, 1, 0x22, n & 0xFF, n >> 8,
                  7, 5, 0x80 | ep, 3, 64, 0, 1, 7, 5, ep, 3, 64, 0, 1])


def configuration(n_interfaces, body):
    total = 9 + len(body)
    return bytes([9, 2, total & 0xFF, total >> 8, n_interfaces, 1, 3, 0x80, 100]) + body


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Board:
    """A simulated board on a fresh image, its drive prepared with files, its USB port on USB/IP."""

    def __init__(self, exe, files=None):
        self.exe, self.dir = exe, tempfile.mkdtemp(prefix="usb_test_")
        self.image = os.path.join(self.dir, "flash.img")
        self.log = os.path.join(self.dir, "log.txt")
        self.port = free_port()
        self._start()
        if files:
            self.stop()
            for name, text in files.items():
                path = os.path.join(self.dir, name)
                with open(path, "w") as f:
                    f.write(text)
                subprocess.run([exe, "drive", "put", path, "/", "--image", self.image], check=True,
                               stdout=subprocess.DEVNULL)
            self._start()

    def _start(self):
        self.proc = subprocess.Popen([self.exe, "--image", self.image, "--log", self.log, "--usbip",
                                      f"127.0.0.1:{self.port}"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, cwd=self.dir)
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            try:
                if usbip_host.devlist(self.port):
                    return
            except OSError:
                pass
            time.sleep(0.1)
        raise AssertionError("the board's USB device never appeared")

    def running(self):
        return self.proc.poll() is None

    def stop(self):
        self.proc.stdin.close()
        self.proc.wait(TIMEOUT)

    def close(self):
        if self.running():
            self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


def expect(got, want, what):
    assert got == want, f"{what}:\n got  {got.hex(' ')}\n want {want.hex(' ')}"


def check_descriptors(dev, want_config, want_strings):
    expect(dev.descriptor(1, 0, 18), DEVICE, "device descriptor")
    expect(dev.configuration_descriptor(), want_config, "configuration descriptor")
    expect(dev.descriptor(3, 0, 255), bytes([4, 3, 0x09, 0x04]), "languages")
    for index, text in enumerate(want_strings, start=1):
        assert dev.string(index) == text, (index, dev.string(index), text)
    try:
        dev.string(len(want_strings) + 1)
        raise AssertionError("a string past the last one was answered")
    except usbip_host.UsbError as e:
        assert e.status == -usbip_host.EPIPE


STRINGS = ["Raspberry Pi Foundation", "Raspberry Pi Pico 2", "FS Configuration"]
CUSTOM_HID = bytes.fromhex("06 00 FF 09 01 A1 01 85 05 15 00 26 FF 00 75 08 95 02 81 02 C0")

# boot.py's choices: the configuration descriptor, the interface names and the combined report descriptor.
DESCRIPTOR_CASES = [
    ("default", None, configuration(4, cdc(0, 1, 4) + msc(2, 3) + hid(3, 4, KEYBOARD + MOUSE + CONSUMER_CONTROL)),
     ["Korvane Console"], KEYBOARD + MOUSE + CONSUMER_CONTROL),
    ("console off, data on", "import usb_cdc\nusb_cdc.enable(console=False, data=True)\n",
     configuration(4, cdc(0, 1, 4) + msc(2, 3) + hid(3, 4, KEYBOARD + MOUSE + CONSUMER_CONTROL)),
     ["Korvane Data"], KEYBOARD + MOUSE + CONSUMER_CONTROL),
    ("both ports, no HID", "import usb_cdc, usb_hid\nusb_cdc.enable(console=True, data=True)\n"
     "usb_hid.enable((), boot_device=0)\n",
     configuration(5, cdc(0, 1, 4) + cdc(2, 3, 5) + msc(4, 5)), ["Korvane Console", "Korvane Data"], None),
    ("a custom boot device", "import usb_hid\nusb_hid.set_interface_name('Pad')\n"
     f"d = usb_hid.Device(report_descriptor={CUSTOM_HID!r}, usage_page=0xFF00, usage=1, report_ids=(5,),"
     " in_report_lengths=(2,), out_report_lengths=(0,))\nusb_hid.enable((usb_hid.Device.KEYBOARD, d), boot_device=1)\n",
     configuration(4, cdc(0, 1, 4) + msc(2, 3) + hid(3, 4, KEYBOARD + CUSTOM_HID, boot_device=1)),
     ["Korvane Console"], KEYBOARD + CUSTOM_HID),
]


def descriptors(exe):
    for what, boot_py, config, names, report in DESCRIPTOR_CASES:
        board = Board(exe, {"boot.py": boot_py} if boot_py else None)
        try:
            dev = usbip_host.Device(board.port)
            check_descriptors(dev, config, STRINGS + names)
            assert (dev.info["vid"], dev.info["pid"], dev.info["bcd"]) == (0x1209, 0x000C, 0x0404), what
            if report is not None:
                expect(dev.control_in(0x81, 6, 0x2200, 3, 1024), report, f"{what}: report descriptor")
                expect(dev.control_in(0x81, 6, 0x2100, 3, 9), config[-23:-14], f"{what}: HID descriptor")
            dev.close()
        finally:
            board.close()


def usbip_list(exe):
    usbip = shutil.which("usbip") or "/usr/sbin/usbip"
    board = Board(exe)
    try:
        out = subprocess.run([usbip, "--tcp-port", str(board.port), "list", "-r", "127.0.0.1"], check=True,
                             capture_output=True, text=True, timeout=TIMEOUT).stdout
        assert "1-1:" in out and "1209:000c" in out, out
        for interface in ("Communications / Abstract (modem) / None", "CDC Data", "Mass Storage / SCSI",
                          "Human Interface Device / No Subclass / None"):
            assert interface in out, (interface, out)
        # One host at a time: while it has the device, a second import is refused and the list is empty.
        first = usbip_host.Device(board.port)
        try:
            usbip_host.Device(board.port)
            raise AssertionError("a second host imported the device")
        except usbip_host.UsbError:
            pass
        assert usbip_host.devlist(board.port) == []
        first.close()
        deadline = time.monotonic() + TIMEOUT
        while not usbip_host.devlist(board.port):
            assert time.monotonic() < deadline, "the device never came back"
            time.sleep(0.05)
    finally:
        board.close()


def command_line(exe):
    for value in ("127.0.0.1:0", "127.0.0.1:65536", "localhost:3240", "::1:3240", "12ab", ":3240"):
        proc = subprocess.run([exe, "--usbip", value], capture_output=True, text=True, timeout=TIMEOUT,
                              stdin=subprocess.DEVNULL)
        assert proc.returncode == 2 and "--usbip" in proc.stderr, (value, proc.returncode, proc.stderr)
    proc = subprocess.run([exe, "run", "--usbip", "3240"], capture_output=True, text=True, timeout=TIMEOUT)
    assert proc.returncode == 2 and "not an option of run" in proc.stderr, proc.stderr
    for args, message in ((["--drive", "/nonexistent-folder"], "No such file or directory"),
                          (["--drive", "/etc/hostname"], "Not a directory"), (["run", "--drive", "/tmp"], "not an option")):
        proc = subprocess.run([exe] + args, capture_output=True, text=True, timeout=TIMEOUT, stdin=subprocess.DEVNULL)
        assert proc.returncode == 2 and message in proc.stderr, (args, proc.returncode, proc.stderr)


def mass_storage_device(board):
    dev = usbip_host.Device(board.port)
    dev.set_configuration(1)
    return dev, usbip_host.MassStorage(dev, 3, 0x83)


def mass_storage(exe):
    board = Board(exe)
    try:
        dev, drive = mass_storage_device(board)
        status, _, inquiry = drive.command(bytes([0x12, 0, 0, 0, 36, 0]), data_in=36)
        assert status == 0 and inquiry[8:36] == b"Zephyr  FlashDisk       0.00", inquiry
        sectors, size = drive.capacity()
        assert size == 512 and sectors > 5000, (sectors, size)
        assert drive.command(bytes(6))[0] == 0  # TEST UNIT READY
        # MODE SENSE(6): not write-protected while Python cannot write the drive.
        status, _, mode = drive.command(bytes([0x1A, 0, 0x3F, 0, 255, 0]), data_in=255)
        assert status == 0 and mode[2] & 0x80 == 0, mode
        # A sector far from the filesystem's data, written in one command and read back in pieces.
        lba = sectors - 3
        pattern = bytes((i * 7 + 3) & 0xFF for i in range(3 * 512))
        assert drive.write(lba, pattern)[0] == 0
        assert drive.command(bytes([0x35]) + bytes(9))[0] == 0  # SYNCHRONIZE CACHE(10)
        status, residue, back = drive.read(lba, 3)
        assert (status, residue, back) == (0, 0, pattern)
        # Out of range: a READ past the end fails with its sense data; so does a command nobody knows.
        for cb, want in [(struct.pack(">BBIBHB", 0x28, 0, sectors - 1, 0, 2, 0), (5, 0x21, 0)),
                         (bytes([0xEE]) + bytes(9), (5, 0x20, 0))]:
            status, residue, _ = drive.command(cb, data_in=1024)
            assert (status, residue) == (1, 1024), (cb.hex(), status, residue)
            assert drive.sense() == want, (cb.hex(), drive.sense())
        # The host expecting less than the command moves is a phase error.
        status, _, _ = drive.command(struct.pack(">BBIBHB", 0x28, 0, 0, 0, 2, 0), data_in=512, host_length=512)
        assert status == 2
        # A wrapper with a bad signature halts both endpoints until the reset recovery.
        bad = struct.pack("<IIIBBB", 0x12345678, 99, 0, 0, 0, 6) + bytes(16)
        for wrapper in (bad, bad[:30]):
            try:
                dev.submit(3, False, len(wrapper), data=wrapper)
                raise AssertionError("a bad wrapper was taken")
            except usbip_host.UsbError as e:
                assert e.status == -usbip_host.EPIPE
            dev.control_out(0x02, 1, 0, 0x83)  # CLEAR_FEATURE(HALT) alone does not help
            try:
                drive.command(bytes(6))
                raise AssertionError("the halted endpoint took a command")
            except usbip_host.UsbError:
                pass
            dev.control_out(0x21, 0xFF, 0, 2)  # bulk-only mass storage reset
            dev.control_out(0x02, 1, 0, 0x83)
            dev.control_out(0x02, 1, 0, 0x03)
            assert drive.command(bytes(6))[0] == 0
        # Malformed USB/IP traffic ends that connection only; so does a host that leaves in the middle of a
        # WRITE. The board serves the next one, which finds the drive as it was.
        status, _, before = drive.read(sectors - 2, 2)
        for leave in (lambda: dev.sock.sendall(b"\xff" * 48),
                      lambda: dev.submit(3, False, 31, data=struct.pack("<IIIBBB", 0x43425355, 7, 1024, 0, 0, 10)
                                         + struct.pack(">BBIBHB", 0x2A, 0, sectors - 2, 0, 2, 0).ljust(16, b"\0"))):
            leave()
            dev.close()
            dev, drive = mass_storage_device(board)
            assert drive.read(sectors - 2, 2) == (0, 0, before)
        assert board.running()
    finally:
        board.close()


def write_protect(exe):
    # While Python holds the drive writable the host sees it write-protected and its writes are refused.
    board = Board(exe, {"boot.py": "import storage\nstorage.remount('/', readonly=False)\n"})
    try:
        dev, drive = mass_storage_device(board)
        status, _, mode = drive.command(bytes([0x1A, 0, 0x3F, 0, 255, 0]), data_in=255)
        assert status == 0 and mode[2] & 0x80, mode
        sectors, _ = drive.capacity()
        status, _, before = drive.read(sectors - 1, 1)
        status, residue, _ = drive.write(sectors - 1, b"\x55" * 512)
        assert status == 1 and drive.sense() == (7, 0x27, 0), drive.sense()
        assert drive.read(sectors - 1, 1)[2] == before
    finally:
        board.close()


def console(exe):
    # The REPL over the CDC ACM console port: a typed line, paste mode, a long line that needs flow
    # control both ways, and Ctrl-C stopping a loop.
    board = Board(exe)
    try:
        dev = usbip_host.Device(board.port)
        dev.set_configuration(1)
        port = usbip_host.Serial(dev, 0, 2)
        dev.control_out(0x21, 0x20, 0, 0, struct.pack("<IBBB", 9600, 2, 2, 7))
        assert dev.control_in(0xA1, 0x21, 0, 0, 7) == struct.pack("<IBBB", 9600, 2, 2, 7)
        port.write(b"\r")
        port.read_until(b">>> ")
        port.write(b"print(6*7)\r")
        assert port.read_until(b">>> ").endswith(b"42\r\n>>> ")
        port.write(b"\x05a = 2\rprint(a * 21)\r\x04")
        assert b"42\r\n>>> " in port.read_until(b"42\r\n>>> ")
        text = "".join(chr(ord("a") + i % 26) for i in range(3000))
        port.write(f"s = '{text}'\r".encode())
        port.read_until(b">>> ")
        port.write(b"print(len(s), s[-3:])\r")
        assert port.read_until(b">>> ").endswith(f"3000 {text[-3:]}\r\n>>> ".encode())
        # A host that has the port open but stops reading slows the board down once, not at every line;
        # what did not fit is dropped, and the board answers once it reads again.
        port.write(b"for i in range(3000): print(i)\r\r")
        time.sleep(3)
        port.write(b"print('alive')\r")
        port.read_until(b"alive\r\n>>> ")
        port.write(b"while True: pass\r\r")
        port.read_until(b"... \r\n")
        port.write(b"\x03")
        assert b"KeyboardInterrupt" in port.read_until(b">>> ")
        assert board.running()
    finally:
        board.close()


HID_CODE = """import usb_hid
k = usb_hid.devices[0]
print("boot", usb_hid.get_boot_device(), [d.usage for d in usb_hid.devices])
if usb_hid.get_boot_device():
    k.send_report(bytes([0, 0, 5, 0, 0, 0, 0, 0]))
while True:
    r = k.get_last_received_report()
    if r is not None:
        try:
            usb_hid.enable(())
        except RuntimeError as e:
            print(e)
        print("led", r)
        k.send_report(bytes([0, 0, 4, 0, 0, 0, 0, 0]))
"""


def console_port(board):
    dev = usbip_host.Device(board.port)
    dev.set_configuration(1)
    return dev, usbip_host.Serial(dev, 0, 2)


def usb_hid_reports(exe):
    # The keyboard's LED report from the host reaches get_last_received_report (by SET_REPORT and on the
    # interrupt OUT endpoint); send_report reaches the host as the report ID and eight bytes, and GET_REPORT
    # answers the last one; reports the device cannot take are refused, and the board keeps running.
    board = Board(exe, {"code.py": HID_CODE})
    try:
        dev, port = console_port(board)
        port.read_until(b"boot 0 [6, 2, 1]\r\n")
        key = bytes([1, 0, 0, 4, 0, 0, 0, 0, 0])
        dev.control_out(0x21, 0x09, 0x0201, 3, b"\x01\x02")  # SET_REPORT output, ID 1: the LEDs
        assert port.read_until(b"\r\n").endswith(b"Cannot change USB devices now\r\n")
        assert port.read_until(b"\r\n") == b"led b'\\x02'\r\n"
        expect(dev.submit(0x84, True, 64), key, "interrupt IN report")
        expect(dev.control_in(0xA1, 0x01, 0x0101, 3, 64), key, "GET_REPORT input")
        expect(dev.control_in(0xA1, 0x01, 0x0101, 3, 4), key[:4], "GET_REPORT cut to the host's length")
        dev.submit(0x04, False, 2, data=b"\x01\x05")  # interrupt OUT with the report ID
        port.read_until(b"led b'\\x05'\r\n")
        assert dev.submit(0x84, True, 64) == key
        for value, data in ((0x0201, b"\x01\x02\x03"), (0x0207, b"\x07\x01"), (0x0202, b"\x02")):
            try:
                dev.control_out(0x21, 0x09, value, 3, data)
                raise AssertionError(f"SET_REPORT {data.hex()} was taken")
            except usbip_host.UsbError as e:
                assert e.status == -usbip_host.EPIPE
        dev.submit(0x04, False, 300, data=bytes(300))  # an oversize output report is dropped
        assert dev.control_in(0xA1, 0x01, 0x0109, 3, 64) == b""  # no device has report ID 9
        dev.control_out(0x21, 0x09, 0x0201, 3, b"\x01\x03")
        port.read_until(b"led b'\\x03'\r\n")
        assert dev.submit(0x84, True, 64) == key
        assert board.running()
    finally:
        board.close()


def usb_hid_boot_protocol(exe):
    # The host selecting the boot protocol swaps the device list at the next start for the boot keyboard,
    # whose reports carry no ID.
    board = Board(exe, {"boot.py": "import usb_hid\nusb_hid.enable((usb_hid.Device.KEYBOARD, usb_hid.Device.MOUSE),"
                                   " boot_device=1)\n", "code.py": HID_CODE})
    try:
        dev, port = console_port(board)
        port.read_until(b"boot 0 [6, 2]\r\n")
        assert dev.control_in(0xA1, 0x03, 0, 3, 1) == b"\x01"  # GET_PROTOCOL: report
        dev.control_out(0x21, 0x0B, 0, 3)  # SET_PROTOCOL: boot
        assert dev.control_in(0xA1, 0x03, 0, 3, 1) == b"\x00"
        port.write(b"\x03")
        port.read_until(b"KeyboardInterrupt")
        port.write(b"\r")
        port.read_until(b">>> ")
        port.write(b"\x04")
        port.read_until(b"boot 1 [6]\r\n")
        expect(dev.submit(0x84, True, 64), bytes([0, 0, 5, 0, 0, 0, 0, 0]), "boot keyboard report")
        dev.submit(0x04, False, 1, data=b"\x01")  # the boot keyboard's LED report has no ID
        port.read_until(b"led b'\\x01'\r\n")
    finally:
        board.close()


DATA_CODE = """import usb_cdc
d = usb_cdc.data
while True:
    line = d.readline()
    if line == b"info\\n":
        d.write(("%r %r %r %r\\n" % (usb_cdc.console, d.timeout, d.connected, d.in_waiting)).encode())
    elif line == b"part\\n":
        d.timeout = 0.3
        got = d.read(10)
        d.timeout = None
        d.write(b"got %d %s\\n" % (len(got), got))
    else:
        d.write(line.upper())
"""


def usb_cdc_data(exe):
    # With the console off and the data port on, the data port is the only serial port; usb_cdc.data is a
    # stream: readline, write, a read that ends at its timeout with what came, input that needs flow control.
    board = Board(exe, {"boot.py": "import usb_cdc\nusb_cdc.enable(console=False, data=True)\n",
                        "code.py": DATA_CODE})
    try:
        dev, port = console_port(board)
        port.write(b"info\n")
        assert port.read_until(b"\n") == b"None None True 0\n"
        port.write(b"part\nabc")
        assert port.read_until(b"\n") == b"got 3 abc\n"
        text = bytes(ord("a") + i % 26 for i in range(1000))
        port.write(text + b"\n")
        assert port.read_until(b"\n") == text.upper() + b"\n"
        assert board.running()
    finally:
        board.close()


def pty_data_port(exe):
    # --pty with both serial ports: the console's pseudo-terminal and, once the board shows its data port,
    # a second one carrying usb_cdc.data both ways.
    import serial
    board = tempfile.mkdtemp(prefix="usb_test_")
    image = os.path.join(board, "flash.img")
    try:
        subprocess.run([exe, "run", "--image", image], input=b"", capture_output=True, check=True, timeout=TIMEOUT)
        for name, text in (("boot.py", "import usb_cdc\nusb_cdc.enable(console=True, data=True)\n"),
                           ("code.py", DATA_CODE)):
            path = os.path.join(board, name)
            with open(path, "w") as f:
                f.write(text)
            subprocess.run([exe, "drive", "put", path, "/", "--image", image], check=True, capture_output=True)
        sim = subprocess.Popen([exe, "--pty", "--image", image], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
        try:
            lines = [sim.stdout.readline().decode() for _ in range(2)]
            assert lines[0].startswith("korvane-sim: console on /dev/pts/"), lines
            assert lines[1].startswith("korvane-sim: data port on /dev/pts/"), lines
            with serial.Serial(lines[1].split()[-1], 115200, timeout=TIMEOUT) as port:
                time.sleep(0.3)  # the port is opened before the program's first read
                port.write(b"info\n")
                assert port.read_until(b"\n") == b"<Serial> None True 0\n"
                port.write(b"hello\n")
                assert port.read_until(b"\n") == b"HELLO\n"
            assert sim.poll() is None
        finally:
            sim.terminate()
            sim.wait(TIMEOUT)
    finally:
        shutil.rmtree(board, ignore_errors=True)


CHECKS = {f.__name__: f for f in (descriptors, usbip_list, mass_storage, write_protect, console, command_line,
                                  usb_hid_reports, usb_hid_boot_protocol, usb_cdc_data, pty_data_port)}

if __name__ == "__main__":
    CHECKS[sys.argv[2]](sys.argv[1])
    print("ok")
