#!/usr/bin/python3
# End-to-end check of korvane-sim --pty: the console is a pseudo-terminal that a serial terminal
# program opens like the board's port; the start-up banner reaches it.
# Usage: pty_banner_test.py PATH-TO-korvane-sim
import re
import subprocess
import sys
import tempfile

import serial

BANNER = b"Halvern Korvane 11.0.0-alpha.1 on 2026-09-24; Raspberry Pi Pico 2 with rp2350a\r\n"
TIMEOUT = 30


def main(exe):
    with tempfile.TemporaryDirectory() as workdir:
        sim = subprocess.Popen([exe, "--pty", "--image", f"{workdir}/flash.img"], cwd=workdir,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            line = sim.stdout.readline().decode()
            found = re.fullmatch(r"korvane-sim: console on (/dev/pts/\d+)\n", line)
            assert found, f"no pseudo-terminal path printed: {line!r}"
            # pyserial empties the input queue as it opens the port: the banner must arrive after that.
            with serial.Serial(found.group(1), 115200, timeout=TIMEOUT) as port:
                got = port.read_until(BANNER)
            assert got.endswith(BANNER), got
            assert sim.poll() is None, "the simulator ended when the terminal program let go"
        finally:
            sim.terminate()
            sim.wait(TIMEOUT)


if __name__ == "__main__":
    main(sys.argv[1])
