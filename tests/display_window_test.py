#!/usr/bin/env python3
# The live display window end to end: korvane-sim --display-window under a virtual X server (Xvfb, whose
# screen is kept in a file with -fbdir), the common scene drawn on the 240x240 TFT, then the screen taken
# as a screenshot: the window must show the panel's glass, each pixel scaled to a square of the window's
# scale, exactly as the PNG of the same refresh shows it.
# Usage: display_window_test.py PATH-TO-korvane-sim
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from display_run import decode_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SCALE = 3  # 720 / 240: the window's scale for a 240-pixel panel


def read_xwd(path):
    """(width, height, function (x, y) -> RGB bytes) of a 24/32-bit XWD screen file."""
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height, byte_order, bpp, line, ncolours = (
        fields[0], fields[4], fields[5], fields[7], fields[11], fields[12], fields[19])
    base = header_size + ncolours * 12
    if bpp != 32:
        raise ValueError("screen of %d bits per pixel" % bpp)

    def pixel(x, y):
        at = base + y * line + x * 4
        b0, b1, b2, b3 = data[at:at + 4]
        return bytes((b2, b1, b0)) if byte_order == 0 else bytes((b1, b2, b3))
    return width, height, pixel


def main():
    sim = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        fb = os.path.join(work, "fb")
        os.makedirs(fb)
        display = ":%d" % (90 + os.getpid() % 800)
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "800x800x24", "-fbdir", fb, "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        board = None
        try:
            time.sleep(1)
            env = dict(os.environ, DISPLAY=display, TMPDIR=work)
            board = subprocess.Popen([sim, "run", os.path.join(HERE, "display_window", "window.py"), "--world",
                                      os.path.join(HERE, "display", "tft.toml"), "--files",
                                      os.path.join(HERE, "display", "drive"), "--display-window", "--display-png",
                                      os.path.join(work, "frame.png")],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, cwd=work)
            line = board.stdout.readline().decode()
            if line.strip() != "shown":
                print("the program did not show its scene:", line)
                return 1
            glass = decode_png(os.path.join(work, "frame.png"))
            # The window redraws within a few of its 15-ms polls; wait until the glass's first pixel shows. The
            # square window lies centred on the square black screen: its top left is the first pixel of the
            # diagonal that is not black (the scene's first pixel is not).
            deadline = time.time() + 10
            origin = None
            while origin is None and time.time() < deadline:
                time.sleep(0.2)
                w, h, screen = read_xwd(os.path.join(fb, "Xvfb_screen0"))
                for d in range(min(w, h)):
                    if screen(d, d) != b"\0\0\0":
                        origin = (d, d) if screen(d, d) == glass[2][0][0:3] else None
                        break
            if origin is None:
                print("the window never showed the glass")
                return 1
            bad = 0
            for y in range(glass[1]):
                row = glass[2][y]
                for x in range(glass[0]):
                    want = row[3 * x:3 * x + 3]
                    for dy in range(SCALE):
                        for dx in range(SCALE):
                            if screen(origin[0] + x * SCALE + dx, origin[1] + y * SCALE + dy) != want:
                                bad += 1
            if bad:
                print("%d window pixels differ from the glass" % bad)
                return 1
            print("the window shows the glass at scale %d" % SCALE)
            return 0
        finally:
            if board is not None:
                board.kill()
                board.wait()
            xvfb.terminate()
            xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
