#!/usr/bin/python3
# busio.UART against a real serial-port program on the PC: the world's [[uart]] pseudo-terminal driven with
# pyserial. Lines both ways with 0x03 passed as data, time-outs and in_waiting, bytes paced at the baud rate
# the PC's side set, garbage at a mismatched one, and Ctrl-C on the console ending a long UART read.
# Usage: uart_pty_test.py PATH-TO-korvane-sim
import os
import sys
import tempfile

import serial
from board_session import BoardSession, expect

TIMEOUT = 120

WORLD = '[[uart]]\nname = "pc"\ntx = "GP8"\nrx = "GP9"\npath = "serial.pty"\n'

PROGRAM = """import board, busio, time
u = busio.UART(board.GP8, board.GP9, baudrate=57600, timeout=5)
print("ready")
line = u.readline()
print("board got", line)
u.write(b"pong:" + line)
while u.in_waiting < 5:
    pass
print("in_waiting", u.in_waiting, u.read(5))
u.timeout = 0.3
print("ready")
t = time.monotonic()
print("partial", u.read(10), time.monotonic() - t >= 0.29)
u.baudrate = 1200
u.timeout = 5
print("ready")
first = u.read(1)
t = time.monotonic()
rest = u.read(23)
print("paced", first + rest == b"0123456789" * 2 + b"abcd", time.monotonic() - t >= 22 * 10 / 1200)
u.baudrate = 57600
print("ready")
print("mismatched", u.read(4) != b"UUUU")
u.write(bytes(4))
# A faster receiver finds several characters in each slow one: more than 4 came. Wait for the line to go quiet.
u.timeout = 0.1
while u.read(1):
    pass
u.timeout = 100
try:
    print("blocking")
    u.read(1)
    print("read returned")
except KeyboardInterrupt:
    print("interrupted")
"""


def main():
    exe = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as workdir, BoardSession(exe, workdir, WORLD, PROGRAM) as board:
        line = board.line
        try:
            expect(line() == "ready", "start")
            port = serial.Serial(os.path.join(workdir, "serial.pty"), 57600, timeout=10)
            port.write(b"ping\x03\n")
            expect(line() == "board got b'ping\\x03\\n'", "a line from the PC, 0x03 as data")
            expect(port.readline() == b"pong:ping\x03\n", "the answer on the PC")
            port.write(b"12345")
            expect(line() == "in_waiting 5 b'12345'", "in_waiting")
            expect(line() == "ready", "sync")
            port.write(b"abc")
            expect(line() == "partial b'abc' True", "a read that times out returns what came")
            expect(line() == "ready", "sync")
            port.baudrate = 1200
            port.write(b"0123456789" * 2 + b"abcd")
            expect(line() == "paced True True", "bytes arrive at the PC's rate")
            expect(line() == "ready", "sync")
            port.baudrate = 9600  # the board is at 57600 again
            port.write(b"UUUU")
            expect(line() == "mismatched True", "bytes at another rate arrive as garbage")
            # A zero byte at 57600 is a low pulse of 9 of its bits: at 9600 a start bit, then the idle line.
            got = port.read(4)
            expect(got == b"\xff" * 4, "the board's bytes at another rate reach the PC as garbage: %r" % got)
            expect(line() == "blocking", "sync")
            board.send(b"\x03")
            got = line()
            expect(got == "interrupted", "Ctrl-C on the console ends a long UART read: %r" % got)
            port.close()
            status = board.finish(TIMEOUT)
            expect(status == 0, "status %d" % status)
        except serial.SerialException as e:
            sys.exit("FAIL: %s; the board: %r" % (e, board.stderr_tail()))
    print("ok")


if __name__ == "__main__":
    main()
