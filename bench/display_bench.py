#!/usr/bin/python3
"""Full-screen refreshes of a 240x240 RGB565 display on the simulated board, and the pixel pipeline's cost.

Usage: display_bench.py [KORVANE_SIM] [--count N] [--callgrind]

KORVANE_SIM defaults to build/korvane-sim. The world wires the 240x240 TFT preset to SPI0. The program
shows a scene of a 30x30 tile grid of 8x8 tiles through a two-colour palette over the whole screen and
times on the board's clock N refreshes that each redraw the whole screen (a palette entry changes every
frame), at the panel's 62.5 MHz SPI clock; then the pipeline alone for N frames (fill_row of every row,
no bus); then 100 N copies of a frame's 115200 bytes from one bytearray to
another (a plain memcpy: the limit any pipeline has). It reports refreshes per second, pixels per second,
the SPI bus's own limit for the frame, and the copy's rate. With --callgrind, runs under callgrind that count only
the pipeline (the root group's rendering into refresh buffers, by fill_row) or only the copies, each at two
sizes, give the instructions per pixel of each from their difference: the figure of record. CPython has no display to compare with.
"""
import os
import re
import subprocess
import sys
import tempfile

from callgrind_counts import main_thread_instructions

WORLD = """[[display]]
name = "tft"
model = "tft240x240"
sck = "GP18"
mosi = "GP19"
cs = "GP17"
dc = "GP16"
reset = "GP20"
"""
PROGRAM = """
import board, busio, displayio, fourwire, busdisplay, time
n = {n}
INIT = bytes((0x01, 0x80, 150, 0x11, 0x80, 255, 0x3A, 0x81, 0x55, 10, 0x36, 0x01, 0x00, 0x29, 0x80, 100))
displayio.release_displays()
spi = busio.SPI(board.GP18, MOSI=board.GP19)
bus = fourwire.FourWire(spi, command=board.GP16, chip_select=board.GP17, reset=board.GP20, baudrate=62500000)
display = busdisplay.BusDisplay(bus, INIT, width=240, height=240, rowstart=80, auto_refresh=False)
tiles = displayio.Bitmap(16, 8, 2)
for y in range(8):
    for x in range(8, 16):
        tiles[x, y] = 1
palette = displayio.Palette(2)
palette[1] = 0xc0c0c0
grid = displayio.TileGrid(tiles, pixel_shader=palette, width=30, height=30, tile_width=8, tile_height=8)
for i in range(900):
    grid[i] = (i + i // 30) % 2
root = displayio.Group()
root.append(grid)
display.root_group = root
display.refresh()
t = time.monotonic_ns()
for i in range(n):
    palette[0] = i & 0xff
    display.refresh()
print("refresh", time.monotonic_ns() - t)
row = bytearray(480)
t = time.monotonic_ns()
for i in range({rows}):
    display.fill_row(i % 240, row)
print("pipeline", time.monotonic_ns() - t)
src = bytearray(240 * 240 * 2)
dst = bytearray(240 * 240 * 2)
t = time.monotonic_ns()
for i in range({copies}):
    dst[:] = src
print("copy", time.monotonic_ns() - t)
"""
PIXELS = 240 * 240
SPI_HZ = 62500000


def run_program(sim, n, copies, rows, prefix=()):
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "display.py")
        with open(path, "w") as f:
            f.write(PROGRAM.format(n=n, copies=copies, rows=rows))
        with open(os.path.join(work, "world.toml"), "w") as f:
            f.write(WORLD)
        p = subprocess.run(list(prefix) + [sim, "run", path, "--world", "world.toml"], capture_output=True,
                           text=True, cwd=work, timeout=7200)
        found = dict((k, int(v)) for k, v in re.findall(r"(refresh|pipeline|copy) (\d+)", p.stdout))
        if len(found) != 3:
            sys.exit("display_bench: the program failed:\n" + p.stdout + p.stderr)
        instructions = main_thread_instructions(work)
        return found, instructions


def main():
    args = sys.argv[1:]
    n = int(args[args.index("--count") + 1]) if "--count" in args else 20
    plain = [a for i, a in enumerate(args) if not a.startswith("--") and (i == 0 or args[i - 1] != "--count")]
    sim = os.path.abspath(plain[0] if plain else os.path.join(os.path.dirname(__file__), "..", "build",
                                                              "korvane-sim"))
    found, _ = run_program(sim, n, 100 * n, 240 * n)
    frame_s = found["refresh"] / n / 1e9
    pipeline_s = found["pipeline"] / n / 1e9
    copy_s = max(found["copy"], 1) / (100 * n) / 1e9
    bus_s = PIXELS * 2 * 8 / SPI_HZ
    print("refresh: %.1f full-screen refreshes/s, %.0f pixels/s (the SPI bus alone: %.1f frames/s)"
          % (1 / frame_s, PIXELS / frame_s, 1 / bus_s))
    print("pipeline alone (fill_row of every row): %.0f frames/s, %.0f pixels/s" % (1 / pipeline_s, PIXELS / pipeline_s))
    print("memcpy of a frame: %.0f frames/s, %.0f pixels/s" % (1 / copy_s, PIXELS / copy_s))
    if "--callgrind" in args:
        # Only what is named is counted: the pipeline (the root group's rendering, inclusive) and the copies;
        # the bus model's waits for wire time would otherwise swamp both.
        def counted(toggles, rows, copies):
            cg = ["valgrind", "--tool=callgrind", "--trace-children=yes", "--collect-atstart=no",
                  "--callgrind-out-file=callgrind.out.%p"] + ["--toggle-collect=" + t for t in toggles]
            return run_program(sim, 0, copies, rows, cg)[1]
        pipeline = ["displayio_display_core_fill_area*"]
        copy = ["*memmove*", "*memcpy*"]
        q = max(1, n // 4)
        per_frame = (counted(pipeline, 480 * q, 0) - counted(pipeline, 240 * q, 0)) / q
        per_copy = (counted(copy, 0, 100 * q) - counted(copy, 0, 50 * q)) / (50 * q)
        print("callgrind: the pipeline %.0f instructions per 240x240 frame (%.1f per pixel), memcpy of the frame's "
              "115200 bytes %.0f (%.2f per pixel): %.0fx" % (per_frame, per_frame / PIXELS, per_copy,
                                                          per_copy / PIXELS, per_frame / per_copy))

if __name__ == "__main__":
    main()
