# BMP files of every depth read from the drive through OnDiskBitmap, each shown at scale 3; and files the
# reader refuses, each with its reason.
import os
import displayio
import panels

display = panels.tft240()
root = displayio.Group()
names = sorted(os.listdir("/bmp"))
for i, name in enumerate(names):
    bitmap = displayio.OnDiskBitmap("/bmp/" + name)
    shader = bitmap.pixel_shader
    print(name, bitmap.width, bitmap.height, type(shader).__name__, len(shader) if hasattr(shader, "__len__") else "")
    cell = displayio.Group(scale=3, x=(i % 4) * 56 + 4, y=(i // 4) * 44 + 4)
    cell.append(displayio.TileGrid(bitmap, pixel_shader=shader))
    root.append(cell)
display.root_group = root
display.refresh()

good = open("/bmp/8bit.bmp", "rb").read()
for label, data in (
    ("not a bmp", b"PK" + good[2:]),
    ("header size 64", good[:14] + bytes((64, 0, 0, 0)) + good[18:]),
    ("RLE", good[:30] + bytes((1, 0, 0, 0)) + good[34:]),
    ("truncated pixels", good[:-10]),
    ("truncated palette", good[:60]),
    ("3 bits", good[:28] + bytes((3, 0)) + good[30:]),
    ("too many colours", good[:46] + bytes((1, 1, 0, 0)) + good[50:]),
    ("width 0", good[:18] + bytes(4) + good[22:]),
    ("header only", good[:20]),
):
    with open("/bad.bmp", "wb") as f:
        f.write(data)
    try:
        displayio.OnDiskBitmap("/bad.bmp")
        print(label, "accepted")
    except ValueError as e:
        print(label, "ValueError:", e)
try:
    displayio.OnDiskBitmap(open("/bmp/8bit.bmp", "r"))
except TypeError as e:
    print("text file:", e)
