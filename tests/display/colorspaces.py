# Every ColorConverter input colour space onto the TFT's RGB565: ten bands, each a bitmap of the same
# eight colours written in that space's own encoding.
import displayio
import panels

COLOURS = (0xff0000, 0x00ff00, 0x0000ff, 0xffffff, 0x808080, 0xffa500, 0x00ffff, 0x400080)


def rgb565(c):
    return ((c >> 19) << 11) | (((c >> 10) & 0x3f) << 5) | ((c >> 3) & 0x1f)


def rgb555(c):
    return ((c >> 19) << 10) | (((c >> 11) & 0x1f) << 5) | ((c >> 3) & 0x1f)


def bgr(c):
    return ((c & 0xff) << 16) | (c & 0xff00) | (c >> 16)


def swap(v):
    return ((v & 0xff) << 8) | (v >> 8)


ENCODINGS = (
    ("RGB888", lambda c: c & 0xffff),  # a 16-bit bitmap keeps only the green and blue bytes
    ("RGB565", rgb565),
    ("RGB555", rgb555),
    ("RGB565_SWAPPED", lambda c: swap(rgb565(c))),
    ("RGB555_SWAPPED", lambda c: swap(rgb555(c))),
    ("BGR565", lambda c: rgb565(bgr(c))),
    ("BGR555", lambda c: rgb555(bgr(c))),
    ("BGR565_SWAPPED", lambda c: swap(rgb565(bgr(c)))),
    ("BGR555_SWAPPED", lambda c: swap(rgb555(bgr(c)))),
    ("L8", lambda c: ((c >> 16) * 19 + ((c >> 8) & 0xff) * 182 + (c & 0xff) * 54) // 255),
)

display = panels.tft240()
root = displayio.Group()
for band, (name, encode) in enumerate(ENCODINGS):
    bitmap = displayio.Bitmap(8, 1, 65536)
    for i, c in enumerate(COLOURS):
        bitmap[i, 0] = encode(c)
    converter = displayio.ColorConverter(input_colorspace=getattr(displayio.Colorspace, name))
    row = displayio.Group(scale=24, y=band * 24)
    row.append(displayio.TileGrid(bitmap, pixel_shader=converter))
    root.append(row)
    print(name, [hex(converter.convert(encode(c))) for c in COLOURS[:3]])
display.root_group = root
display.refresh()
