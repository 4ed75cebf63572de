#!/usr/bin/env python3
# Runs one display test: tests/display/<name>.py with `korvane-sim run`, its world named by a
# "# world: FILE.toml" line in the script (default tft.toml) and every completed refresh written as a
# numbered PNG. Passes when the program's output plus the simulator's display lines (frames with their
# pixel counts, protocol violations) equal <name>.exp, and every frame equals <name>/NNN.png pixel for
# pixel (both decoded; only the pixels count). The folder tests/display/drive/ (the panels' set-up
# module, the BMP files) goes onto the drive first.
# Usage: display_run.py PATH-TO-korvane-sim SCRIPT [--record] (--record writes .exp and the golden frames:
# look at them before committing them).
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

TIMEOUT = 240


def decode_png(path):
    """(width, height, rows of RGB bytes) of an 8-bit RGB or RGBA PNG without interlacing."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG")
    pos, idat, width = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError(path + ": only 8-bit RGB(A) PNGs")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        rows.append(bytes(line) if channels == 3 else bytes(v for j, v in enumerate(line) if j % 4 != 3))
    return width, height, rows


def first_difference(got, want):
    if got[:2] != want[:2]:
        return "size %dx%d, golden %dx%d" % (got[0], got[1], want[0], want[1])
    for y, (a, b) in enumerate(zip(got[2], want[2])):
        if a != b:
            x = next(i for i in range(len(a)) if a[i] != b[i]) // 3
            return "pixel (%d, %d) is #%s, golden #%s" % (x, y, a[3 * x:3 * x + 3].hex(), b[3 * x:3 * x + 3].hex())
    return None


def main():
    sim, script = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    record = "--record" in sys.argv[3:]
    base = script[:-3]
    world = "tft.toml"
    for line in open(script, encoding="utf-8"):
        m = re.match(r"#\s*world:\s*(\S+)", line)
        if m:
            world = m.group(1)
    with tempfile.TemporaryDirectory() as work:
        cmd = [sim, "run", script, "--world", os.path.join(os.path.dirname(script), world),
               "--display-png", os.path.join(work, "frame-%d.png")]
        cmd += ["--files", os.path.join(os.path.dirname(script), "drive")]
        p = subprocess.run(cmd, capture_output=True, timeout=TIMEOUT, cwd=work, env=dict(os.environ, TMPDIR=work))
        out = p.stdout.decode("utf-8", "replace")
        if p.returncode != 0:
            out += "[status %d]\n" % p.returncode
        sim_lines = [l for l in p.stderr.decode("utf-8", "replace").splitlines() if l.startswith("korvane-sim: ")]
        text = out + "".join(l + "\n" for l in sim_lines)
        frames = sorted(glob.glob(os.path.join(work, "frame-*.png")))
        if record:
            open(base + ".exp", "w", encoding="utf-8").write(text)
            os.makedirs(base, exist_ok=True)
            for old in glob.glob(os.path.join(base, "[0-9][0-9][0-9].png")):
                os.remove(old)
            for f in frames:
                shutil.copy(f, os.path.join(base, os.path.basename(f)[len("frame-"):]))
            print("recorded %d frames" % len(frames))
            return 0
        failed = False
        want = open(base + ".exp", encoding="utf-8").read()
        if text != want:
            print("output differs:\n--- got\n%s--- expected\n%s" % (text, want))
            failed = True
        goldens = sorted(glob.glob(os.path.join(base, "[0-9][0-9][0-9].png")))
        if len(goldens) != len(frames):
            print("%d frames, %d golden frames" % (len(frames), len(goldens)))
            failed = True
        for f, g in zip(frames, goldens):
            diff = first_difference(decode_png(f), decode_png(g))
            if diff:
                print("%s: %s" % (os.path.basename(g), diff))
                failed = True
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
