#!/usr/bin/env python3
# Writes the BMP files of the display tests (tests/display/drive/bmp/): the same 16x12 picture (a colour
# ramp left to right, darker downwards, with a white frame) at every depth the reader takes, bottom-up and
# top-down, with and without bit-field masks. Run it again only to change the pictures.
import os
import struct

W, H = 16, 12
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "drive", "bmp")


def colour(x, y):
    if x in (0, W - 1) or y in (0, H - 1):
        return (255, 255, 255)
    shade = 255 - y * 16
    return ((x * 17 * shade) // 255, ((15 - x) * 17 * shade) // 255, (y * 20) % 256)


def palette_of(bits):
    n = 1 << bits
    return [((i * 255) // (n - 1), (i * 97) % 256, 255 - (i * 255) // (n - 1)) for i in range(n)]


def index(x, y, count):
    return (x + y) % count


def bmp(name, bits, top_down=False, masks=None, colors_used=None, header=40):
    if bits <= 8:
        stride = (bits * W + 31) // 32 * 4
    else:
        stride = (W * bits // 8 + 3) // 4 * 4
    rows = []
    for y in range(H):
        row = bytearray()
        if bits <= 8:
            acc, n = 0, 0
            for x in range(W):
                acc = acc << bits | index(x, y, colors_used or (1 << bits))
                n += bits
                if n == 8:
                    row.append(acc)
                    acc, n = 0, 0
            if n:
                row.append(acc << (8 - n))
        else:
            for x in range(W):
                r, g, b = colour(x, y)
                if bits == 24:
                    row += bytes((b, g, r))
                elif bits == 32:
                    row += struct.pack("<I", (r << 16) | (g << 8) | b | 0xff000000)
                elif masks == (0xF800, 0x07E0, 0x001F):
                    row += struct.pack("<H", (r >> 3) << 11 | (g >> 2) << 5 | b >> 3)
                else:
                    row += struct.pack("<H", (r >> 3) << 10 | (g >> 3) << 5 | b >> 3)
        rows.append(bytes(row) + bytes(stride - len(row)))
    pixels = b"".join(rows if top_down else reversed(rows))
    table = b""
    if bits <= 8:
        entries = palette_of(bits)[:colors_used or (1 << bits)]
        table = b"".join(bytes((b, g, r, 0)) if header > 12 else bytes((b, g, r)) for r, g, b in entries)
    extra = struct.pack("<III", *masks) if masks and header == 40 else b""
    if header == 12:
        dib = struct.pack("<IHHHH", 12, W, H, 1, bits)
    else:
        dib = struct.pack("<IiiHHIIiiII", header, W, -H if top_down else H, 1, bits, 3 if masks else 0,
                          len(pixels), 2835, 2835, colors_used or 0, 0)
        if header > 40:
            dib += struct.pack("<IIII", *(masks or (0, 0, 0)), 0) + bytes(header - 56)
    offset = 14 + len(dib) + len(extra) + len(table)
    data = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + dib + extra + table + pixels
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


os.makedirs(OUT, exist_ok=True)
bmp("1bit.bmp", 1)
bmp("4bit.bmp", 4)
bmp("4bit_8colours.bmp", 4, colors_used=8)
bmp("8bit.bmp", 8, colors_used=24)
bmp("8bit_topdown.bmp", 8, top_down=True, colors_used=24)
bmp("16bit_555.bmp", 16)
bmp("16bit_565.bmp", 16, masks=(0xF800, 0x07E0, 0x001F))
bmp("24bit.bmp", 24)
bmp("24bit_core.bmp", 24, header=12)
bmp("32bit_fields.bmp", 32, masks=(0xFF0000, 0x00FF00, 0x0000FF), header=124)
