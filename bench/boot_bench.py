#!/usr/bin/python3
"""Start-up and soft-reboot times of the simulated board.

Usage: boot_bench.py [KORVANE_SIM] [--repeat N]

KORVANE_SIM defaults to build/korvane-sim. Each round boots a fresh image holding a code.py that prints
one line, with the boot-time safe-mode window off (KORVY_SAFE_MODE_DELAY = 0) and boot_out.txt already
written, and measures the time from starting the simulator to that line on the console; then it sends
CTRL-D in the wait and measures the time from the key to the same line again (a soft reboot). Prints
the median and the best of N rounds (default 5) for both.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

import pexpect

VOLUME_OFFSET = 0x181000
LINE = "first line of code.py\r\n"
PRESS_ANY_KEY = "Press any key to enter the REPL. Use CTRL-D to reload.\r\n"


def prepare(exe, image, workdir):
    """A volume with the program and settings; one boot writes boot_out.txt so later boots do not."""
    subprocess.run([exe, "run", "--image", image], input=b"", capture_output=True, check=True)
    for name, text in (("code.py", "print('first line of code.py')\n"),
                       ("settings.toml", "KORVY_SAFE_MODE_DELAY = 0\n")):
        src = os.path.join(workdir, name)
        with open(src, "w") as f:
            f.write(text)
        subprocess.run(["mcopy", "-o", "-i", f"{image}@@{VOLUME_OFFSET:#x}", src, f"::/{name}"], check=True)
    subprocess.run([exe, "run", "--image", image], input=b"", capture_output=True, check=True)


def one_round(exe, image):
    start = time.monotonic()
    sim = pexpect.spawn(exe, ["--image", image], timeout=60, encoding="latin-1")
    sim.delaybeforesend = None  # pexpect waits 50 ms before every send by default
    try:
        sim.expect_exact(LINE)
        boot = time.monotonic() - start
        sim.expect_exact(PRESS_ANY_KEY)
        start = time.monotonic()
        sim.send("\x04")
        sim.expect_exact(LINE)
        reboot = time.monotonic() - start
    finally:
        sim.terminate(force=True)
    return boot, reboot


def main(argv):
    exe = "build/korvane-sim"
    repeat = 5
    args = list(argv)
    while args:
        arg = args.pop(0)
        if arg == "--repeat":
            repeat = int(args.pop(0))
        else:
            exe = arg
    with tempfile.TemporaryDirectory() as workdir:
        image = os.path.join(workdir, "flash.img")
        prepare(exe, image, workdir)
        rounds = [one_round(exe, image) for _ in range(repeat)]
    for label, times in (("start to first line", [r[0] for r in rounds]),
                         ("soft reboot (CTRL-D to first line)", [r[1] for r in rounds])):
        print(f"{label}: median {statistics.median(times) * 1000:.1f} ms, best {min(times) * 1000:.1f} ms")


if __name__ == "__main__":
    main(sys.argv[1:])
