#!/usr/bin/python3
# The world's bus parts say on the simulator's stderr what a program did wrong by their protocol, one line
# each, and carry on: a write to a read-only register, a read before the measurement is done, a command
# byte the sensor does not know, a program without write enable, a command while the flash is busy, a
# clock mode the part does not sample with.
# Usage: misuse_test.py PATH-TO-korvane-sim
import os
import subprocess
import sys
import tempfile

WORLD = """
[[i2c_device]]
name = "regs"
sda = "GP4"
scl = "GP5"
address = 0x40
read_only = [0]
[[i2c_device]]
name = "climate"
kind = "climate"
sda = "GP4"
scl = "GP5"
address = 0x44
[[spi_device]]
name = "flash"
kind = "nor_flash"
sck = "GP18"
mosi = "GP19"
miso = "GP16"
cs = "GP17"
mode = 3
"""
PROGRAM = """import board, busio, digitalio
i2c = busio.I2C(board.GP5, board.GP4)
i2c.try_lock()
for address, data in ((0x40, b"\\x00\\x01"), (0x44, b"\\x42"), (0x44, b"\\xfd")):
    try:
        i2c.writeto(address, data)
    except OSError as e:
        print("refused", e.errno)
try:
    i2c.readfrom_into(0x44, bytearray(6))
except OSError as e:
    print("refused", e.errno)
cs = digitalio.DigitalInOut(board.GP17)
cs.switch_to_output(True)
spi = busio.SPI(board.GP18, board.GP19, board.GP16)
spi.try_lock()
spi.configure(polarity=1, phase=1)
for command in (b"\\x02\\x00\\x00\\x00\\x01", b"\\x06", b"\\x20\\x00\\x00\\x00", b"\\x03\\x00\\x00\\x00"):
    cs.value = False
    spi.write(command)
    cs.value = True
spi.configure(polarity=0, phase=0)
cs.value = False
spi.write(b"\\x05")
cs.value = True
print("done")
"""
EXPECTED = [
    "korvane-sim: regs: write of 0x01 to read-only register 0x00",
    "korvane-sim: climate: unknown command 0x42: not acknowledged",
    "korvane-sim: climate: read while measuring: not acknowledged",
    "korvane-sim: flash: page program without write enable (0x06) ignored",
    "korvane-sim: flash: command 0x03 while busy ignored",
    "korvane-sim: flash: clocked in mode 0, but the device uses mode 3",
]


def main():
    exe = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as workdir:
        for name, text in (("prog.py", PROGRAM), ("world.toml", WORLD)):
            with open(os.path.join(workdir, name), "w") as f:
                f.write(text)
        p = subprocess.run([exe, "run", "prog.py", "--world", "world.toml"], cwd=workdir, capture_output=True,
                           text=True, timeout=240)
        if (p.returncode, p.stdout) != (0, "refused 5\nrefused 5\nrefused 5\ndone\n"):
            sys.exit("FAIL: status %d, output %r, stderr %r" % (p.returncode, p.stdout, p.stderr))
        lines = [line for line in p.stderr.splitlines() if line.startswith("korvane-sim: ") and ": " in line[13:]]
        missing = [line for line in EXPECTED if line not in lines]
        if missing:
            sys.exit("FAIL: not logged %r; stderr %r" % (missing, p.stderr))
    print("ok")


if __name__ == "__main__":
    main()
