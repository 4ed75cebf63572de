#!/usr/bin/python3
# Ctrl-C during a long SPI transfer: the transfer is cancelled (the receive buffer is left as it was and
# the filler buffer freed while nothing uses it any more), KeyboardInterrupt reaches the program, and the
# bus works afterwards.
# Usage: interrupt_test.py PATH-TO-korvane-sim
import os
import signal
import subprocess
import sys
import tempfile
import time

PROGRAM = """import board, busio
spi = busio.SPI(board.GP18, board.GP19, board.GP16)
spi.try_lock()
buf = bytearray(b'\\x55' * 40000)  # 3.2 s of clocks at 100 kHz
print('transferring')
try:
    spi.readinto(buf, write_value=0xaa)
    print('not interrupted')
except KeyboardInterrupt:
    print('interrupted', buf == bytearray(b'\\x55' * 40000))
small = bytearray(2)
spi.readinto(small)
print('bus usable', small.hex())
"""


def main():
    exe = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as workdir:
        with open(os.path.join(workdir, "prog.py"), "w") as f:
            f.write(PROGRAM)
        proc = subprocess.Popen([exe, "run", "prog.py"], cwd=workdir, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = proc.stdout.readline()
        if line != b"transferring\n":
            sys.exit("FAIL: first line %r" % line)
        time.sleep(0.5)  # well into the transfer
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=240)
        want = b"interrupted True\nbus usable ffff\n"
        if (proc.returncode, out) != (0, want):
            sys.exit("FAIL: status %d, output %r, stderr %r" % (proc.returncode, out, err))
    print("ok")


if __name__ == "__main__":
    main()
