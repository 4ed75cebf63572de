#!/usr/bin/python3
# A display outlives the program that made it, end to end on the simulated board under a pseudo-terminal:
# code.py draws on the 240x240 TFT and ends without releasing it; at the prompt (a new interpreter, the old
# heap gone) the display is still there, keeps refreshing by itself (its frames go on), holds its pins
# until displayio.release_displays(), after which the same pins make a new bus and display.
# Usage: display_survives_test.py PATH-TO-korvane-sim
import glob
import os
import subprocess
import sys
import tempfile
import time

import pexpect

HERE = os.path.dirname(os.path.abspath(__file__))
BANNER = "Halvern Korvane 11.0.0-alpha.1 on 2026-09-24; Raspberry Pi Pico 2 with rp2350a\r\n"
PRESS_ANY_KEY = "Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
VOLUME_OFFSET = 0x181000
TIMEOUT = 60
CODE = """import panels
display = panels.tft240()
display.root_group = panels.scene(240, 240)
display.refresh()
print("drawn")
"""


def put_file(image, path, name):
    subprocess.run(["mcopy", "-o", "-i", "%s@@%#x" % (image, VOLUME_OFFSET), path, "::/" + name], check=True)


def command(sim, line, expected):
    sim.send(line + "\r")
    sim.expect_exact(line + "\r\n")
    sim.expect_exact(expected)
    sim.expect_exact(">>> ")


def main(exe):
    with tempfile.TemporaryDirectory() as work:
        image = os.path.join(work, "flash.img")
        sim = pexpect.spawn(exe, ["--image", image], timeout=TIMEOUT, encoding="latin-1", cwd=work)
        sim.expect_exact(PRESS_ANY_KEY)  # the first boot makes the drive
        sim.terminate(force=True)
        with open(os.path.join(work, "code.py"), "w") as f:
            f.write(CODE)
        put_file(image, os.path.join(work, "code.py"), "code.py")
        put_file(image, os.path.join(HERE, "display", "drive", "panels.py"), "panels.py")
        frames = os.path.join(work, "frame-%d.png")
        sim = pexpect.spawn(exe, ["--image", image, "--world", os.path.join(HERE, "display", "tft.toml"),
                                  "--display-png", frames], timeout=TIMEOUT, encoding="latin-1", cwd=work)
        try:
            sim.expect_exact("drawn\r\n")
            sim.expect_exact(PRESS_ANY_KEY)
            sim.send("x")
            sim.expect_exact(">>> ")
            # The finished program's group went with its heap: the display, refreshing by itself, goes dark.
            deadline = time.time() + 10
            while len(glob.glob(frames.replace("%d", "*"))) < 2 and time.time() < deadline:
                time.sleep(0.1)
            count = len(glob.glob(frames.replace("%d", "*")))
            if count < 2:
                print("no refresh after the program ended (%d frames)" % count)
                return 1
            command(sim, "import board, busio, displayio, panels", "")
            command(sim, "busio.SPI(board.GP18, MOSI=board.GP19)", "ValueError: GP18 in use")
            command(sim, "displayio.release_displays()", "")
            command(sim, "d = panels.tft240(); d.root_group = panels.scene(240, 240); d.refresh(); print(d.width)",
                    "240\r\n")
            print("the display outlived its program; released, its pins made a new one")
            return 0
        finally:
            sim.terminate(force=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
