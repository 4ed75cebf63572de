# A small USB/IP host (the importing side): the device list, the import, and URBs over the connection,
# with the control, bulk and bulk-only mass-storage helpers the USB tests use.
import socket
import struct

VERSION = 0x0111
CMD_SUBMIT, CMD_UNLINK, RET_SUBMIT, RET_UNLINK = 1, 2, 3, 4
EPIPE = 32


def _recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise EOFError(f"connection closed after {len(data)} of {n} bytes")
        data += chunk
    return data


def _device_record(raw):
    path, busid = raw[:256].rstrip(b"\0").decode(), raw[256:288].rstrip(b"\0").decode()
    (busnum, devnum, speed, vid, pid, bcd, dclass, dsub, dproto, cfg, ncfg, nif) = struct.unpack(
        ">IIIHHHBBBBBB", raw[288:312])
    return dict(path=path, busid=busid, busnum=busnum, devnum=devnum, speed=speed, vid=vid, pid=pid,
                bcd=bcd, triple=(dclass, dsub, dproto), configuration=cfg, n_configurations=ncfg,
                n_interfaces=nif)


def connect(port, host="127.0.0.1", timeout=10):
    sock = socket.create_connection((host, port), timeout=timeout)
    return sock


def devlist(port, host="127.0.0.1"):
    with connect(port, host) as sock:
        sock.sendall(struct.pack(">HHI", VERSION, 0x8005, 0))
        version, code, status = struct.unpack(">HHI", _recv_exact(sock, 8))
        assert (version, code, status) == (VERSION, 0x0005, 0), (version, code, status)
        (n,) = struct.unpack(">I", _recv_exact(sock, 4))
        devices = []
        for _ in range(n):
            dev = _device_record(_recv_exact(sock, 312))
            dev["interfaces"] = [tuple(_recv_exact(sock, 4)[:3]) for _ in range(dev["n_interfaces"])]
            devices.append(dev)
        return devices


class UsbError(Exception):
    def __init__(self, status):
        super().__init__(f"URB status {status}")
        self.status = status


class Device:
    """An imported device: URBs are sent one at a time and answered in order."""

    def __init__(self, port, busid="1-1", host="127.0.0.1"):
        self.sock = connect(port, host)
        self.sock.sendall(struct.pack(">HHI", VERSION, 0x8003, 0) + busid.encode().ljust(32, b"\0"))
        version, code, status = struct.unpack(">HHI", _recv_exact(self.sock, 8))
        if status != 0:
            raise UsbError(status)
        self.info = _device_record(_recv_exact(self.sock, 312))
        self.devid = self.info["busnum"] << 16 | self.info["devnum"]
        self.seqnum = 0

    def close(self):
        self.sock.close()

    def send_submit(self, ep, direction_in, length, setup=bytes(8), data=b""):
        self.seqnum += 1
        header = struct.pack(">IIIII", CMD_SUBMIT, self.seqnum, self.devid, 1 if direction_in else 0, ep & 0x0F)
        header += struct.pack(">IIIII", 0, length, 0, 0, 0) + setup
        self.sock.sendall(header + data)
        return self.seqnum

    def receive(self):
        head = _recv_exact(self.sock, 48)
        command, seqnum, _devid, _direction, _ep = struct.unpack(">IIIII", head[:20])
        status, actual = struct.unpack(">iI", head[20:28])
        data = b""
        if command == RET_SUBMIT and status == 0 and actual > 0 and self._pending_in.get(seqnum):
            data = _recv_exact(self.sock, actual)
        self._pending_in.pop(seqnum, None)
        return command, seqnum, status, actual, data

    _pending_in = {}

    def submit(self, ep, direction_in, length, setup=bytes(8), data=b""):
        seq = self.send_submit(ep, direction_in, length, setup, data)
        self._pending_in[seq] = direction_in
        command, got_seq, status, actual, payload = self.receive()
        assert (command, got_seq) == (RET_SUBMIT, seq), (command, got_seq, seq)
        if status != 0:
            raise UsbError(status)
        return payload if direction_in else actual

    def unlink(self, victim):
        self.seqnum += 1
        self.sock.sendall(struct.pack(">IIIIII", CMD_UNLINK, self.seqnum, self.devid, 0, 0, victim) + bytes(24))
        return self.seqnum

    def control_in(self, request_type, request, value, index, length):
        setup = struct.pack("<BBHHH", request_type, request, value, index, length)
        return self.submit(0, True, length, setup)

    def control_out(self, request_type, request, value, index, data=b""):
        setup = struct.pack("<BBHHH", request_type, request, value, index, len(data))
        return self.submit(0, False, len(data), setup, data)

    def descriptor(self, kind, index=0, length=255, lang=0):
        return self.control_in(0x80, 6, kind << 8 | index, lang, length)

    def configuration_descriptor(self):
        head = self.descriptor(2, 0, 9)
        return self.descriptor(2, 0, struct.unpack("<H", head[2:4])[0])

    def string(self, index, lang=0x0409):
        raw = self.descriptor(3, index, 255, lang)
        return raw[2:raw[0]].decode("utf-16-le")

    def set_configuration(self, value=1):
        self.control_out(0x00, 9, value, 0)


class MassStorage:
    """The bulk-only transport over an imported device's mass-storage interface."""

    def __init__(self, device, ep_out, ep_in):
        self.dev, self.ep_out, self.ep_in, self.tag = device, ep_out, ep_in, 0

    def command(self, cb, data_in=0, data_out=b"", host_length=None):
        """Runs one command: (CSW status, residue, data read)."""
        self.tag += 1
        length = host_length if host_length is not None else (data_in or len(data_out))
        flags = 0x80 if data_in else 0
        cbw = struct.pack("<IIIBBB", 0x43425355, self.tag, length, flags, 0, len(cb)) + cb.ljust(16, b"\0")
        self.dev.submit(self.ep_out, False, len(cbw), data=cbw)
        data = b""
        if length and data_in:
            data = self.dev.submit(self.ep_in, True, length)
        elif length:
            self.dev.submit(self.ep_out, False, length, data=data_out.ljust(length, b"\0"))
        csw = self.dev.submit(self.ep_in, True, 13)
        signature, tag, residue, status = struct.unpack("<IIIB", csw)
        assert (signature, tag) == (0x53425355, self.tag), csw
        return status, residue, data

    def sense(self):
        status, _, data = self.command(bytes([0x03, 0, 0, 0, 18, 0]), data_in=18)
        assert status == 0
        return data[2] & 0x0F, data[12], data[13]

    def read(self, lba, count):
        cb = struct.pack(">BBIBHB", 0x28, 0, lba, 0, count, 0)
        return self.command(cb, data_in=count * 512)

    def write(self, lba, data):
        cb = struct.pack(">BBIBHB", 0x2A, 0, lba, 0, len(data) // 512, 0)
        return self.command(cb, data_out=data)

    def capacity(self):
        status, _, data = self.command(bytes([0x25]) + bytes(9), data_in=8)
        assert status == 0
        last, size = struct.unpack(">II", data)
        return last + 1, size


class Serial:
    """A CDC ACM port of an imported device: the host opens it (DTR) and moves bytes over its bulk pair,
    keeping a read waiting while it writes, as a host's serial driver does."""

    def __init__(self, device, interface, ep):
        self.dev, self.interface, self.ep = device, interface, ep
        self.received, self.reading = b"", None
        device.control_out(0x21, 0x20, 0, interface, struct.pack("<IBBB", 115200, 0, 0, 8))  # line coding
        device.control_out(0x21, 0x22, 3, interface)  # DTR and RTS: a program has the port open

    def _next_reply(self):
        """Waits for one reply; returns its seqnum after keeping the data of a read."""
        if self.reading is None:
            self.reading = self.dev.send_submit(self.ep, True, 64)
            self.dev._pending_in[self.reading] = True
        command, seq, status, _actual, payload = self.dev.receive()
        assert command == RET_SUBMIT and status == 0, (command, status)
        if seq == self.reading:
            self.received += payload
            self.reading = None
        return seq

    def write(self, data):
        for i in range(0, len(data), 64):
            chunk = data[i:i + 64]
            seq = self.dev.send_submit(self.ep, False, len(chunk), data=chunk)
            self.dev._pending_in[seq] = False
            while self._next_reply() != seq:
                pass

    def read_until(self, marker, limit=1 << 20):
        """Bytes from the port up to and including marker."""
        while marker not in self.received:
            self._next_reply()
            assert len(self.received) < limit, self.received[-200:]
        end = self.received.index(marker) + len(marker)
        got, self.received = self.received[:end], self.received[end:]
        return got
