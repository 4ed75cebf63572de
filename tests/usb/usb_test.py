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


def descriptors(exe):
    # The default device: the console port and the drive.
    strings = ["Raspberry Pi Foundation", "Raspberry Pi Pico 2", "FS Configuration"]
    board = Board(exe)
    try:
        dev = usbip_host.Device(board.port)
        check_descriptors(dev, configuration(3, cdc(0, 1, 4) + msc(2, 3)), strings + ["Korvane Console"])
        assert (dev.info["vid"], dev.info["pid"], dev.info["bcd"]) == (0x1209, 0x000C, 0x0404)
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
        for interface in ("Communications / Abstract (modem) / None", "CDC Data", "Mass Storage / SCSI"):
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


CHECKS = {f.__name__: f for f in (descriptors, usbip_list, mass_storage, write_protect, console, command_line)}

if __name__ == "__main__":
    CHECKS[sys.argv[2]](sys.argv[1])
    print("ok")
