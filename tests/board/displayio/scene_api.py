# The scene graph's and shaders' Python face: argument rules, messages and the edge cases of their
# storage (bit depths, tile maps, nesting, palette entries, colour conversion).
import displayio
import tilepalettemapper


def attempt(label, f):
    try:
        print(label, f())
    except Exception as e:
        print(label, type(e).__name__, e)


# Bitmaps: depth from the value count, bounds, refused sizes and subscripts.
for count in (2, 3, 4, 16, 17, 256, 257, 65536):
    print("bits", count, displayio.Bitmap(10, 10, count).bits_per_value)
b = displayio.Bitmap(10, 10, 2)
b[9, 9] = 1
b[0] = 1
print(b[0, 0], b[99], b[9, 9], len(memoryview(b)))
for label, f in (
    ("width 0", lambda: displayio.Bitmap(0, 5, 2)),
    ("height 32768", lambda: displayio.Bitmap(5, 32768, 2)),
    ("value_count 0", lambda: displayio.Bitmap(5, 5, 0)),
    ("value_count 65537", lambda: displayio.Bitmap(5, 5, 65537)),
    ("index 100", lambda: b[100]),
    ("x 10", lambda: b[10, 0]),
    ("y -1", lambda: b[0, -1]),
    ("value 2", lambda: b.__setitem__(0, 2)),
    ("value None", lambda: b.__setitem__(0, None)),
    ("slice", lambda: b[1:3]),
    ("fill 5", lambda: b.fill(5)),
    ("dirty past the edge", lambda: b.dirty(0, 0, 11, 5)),
):
    attempt(label, f)
try:
    del b[0]
except AttributeError as e:
    print("del", e)
sixteen = displayio.Bitmap(3, 2, 65536)
sixteen[2, 1] = 0xABCD
print(hex(sixteen[5]), memoryview(sixteen).format if hasattr(memoryview(sixteen), "format") else "")
b.deinit()
attempt("after deinit", lambda: b.width)

# Palettes: entry forms and their refusals; transparency.
p = displayio.Palette(4)
p[0] = 0x123456
p[1] = (1, 2, 3)
p[2] = bytearray(b"\x0a\x0b\x0c\x00")
p[3] = b"\xff\xee\xdd"
print([hex(c) for c in p], len(p), bool(displayio.Palette(1)))
for label, f in (
    ("count 0", lambda: displayio.Palette(0)),
    ("too big", lambda: p.__setitem__(0, 0x1000000)),
    ("5 bytes", lambda: p.__setitem__(0, b"\x01\x02\x03\x04\x05")),
    ("float", lambda: p.__setitem__(0, 1.5)),
    ("string", lambda: p.__setitem__(0, "abc")),
    ("index 4", lambda: p[4]),
    ("transparent 4", lambda: p.make_transparent(4)),
    ("transparent str", lambda: p.make_transparent("0")),
):
    attempt(label, f)
p.make_transparent(2)
print(p.is_transparent(2), p.is_transparent(1))
p.make_opaque(2)
print(p.is_transparent(2))

# Colour converters: conversions to RGB565 and the one transparent colour.
cc = displayio.ColorConverter()
print(hex(cc.convert(0xffffff)), hex(cc.convert(0x123456)), hex(cc.convert(0xff0000)))
for name in ("RGB565", "RGB555", "RGB565_SWAPPED", "BGR565", "L8"):
    c = displayio.ColorConverter(input_colorspace=getattr(displayio.Colorspace, name))
    print(name, hex(c.convert(0x7c1f)), hex(c.convert(0x00ff)))
print(displayio.Colorspace.BGR555_SWAPPED)
cc.make_transparent(0x00ff00)
attempt("second transparent", lambda: cc.make_transparent(0xff0000))
cc.make_opaque(0x123)
cc.make_transparent(0xff0000)
attempt("colorspace int", lambda: displayio.ColorConverter(input_colorspace=1))
attempt("convert str", lambda: cc.convert("red"))

# Tile grids: sources, shaders, tile sizes, indexes, the tile map's allocation.
tiles = displayio.Bitmap(16, 8, 2)
pal = displayio.Palette(2)
for label, f in (
    ("bitmap type", lambda: displayio.TileGrid(pal, pixel_shader=pal)),
    ("shader type", lambda: displayio.TileGrid(tiles, pixel_shader=tiles)),
    ("tile width 5", lambda: displayio.TileGrid(tiles, pixel_shader=pal, tile_width=5)),
    ("tile height 3", lambda: displayio.TileGrid(tiles, pixel_shader=pal, tile_height=3)),
    ("width 0", lambda: displayio.TileGrid(tiles, pixel_shader=pal, width=0)),
    ("default tile 2", lambda: displayio.TileGrid(tiles, pixel_shader=pal, tile_width=8, default_tile=2)),
    ("huge map", lambda: displayio.TileGrid(displayio.Bitmap(1, 1, 2), pixel_shader=pal, width=32767, height=32767)),
    ("wider than coordinates", lambda: displayio.TileGrid(tiles, pixel_shader=pal, width=4096)),
):
    attempt(label, f)
grid = displayio.TileGrid(tiles, pixel_shader=pal, width=3, height=2, tile_width=8, default_tile=1, x=5, y=7)
print(grid.width, grid.height, grid.tile_width, grid.tile_height, grid[0], grid[2, 1])
grid[1, 1] = 0
print([grid[i] for i in range(6)], grid.contains((5, 7, 0)), grid.contains((29, 7, 0)), grid.contains((4, 7, 0)))
for label, f in (
    ("index 6", lambda: grid[6]),
    ("cell (3, 0)", lambda: grid[3, 0]),
    ("tile 2", lambda: grid.__setitem__(0, 2)),
    ("other size bitmap", lambda: setattr(grid, "bitmap", displayio.Bitmap(8, 8, 2))),
    ("shader str", lambda: setattr(grid, "pixel_shader", "x")),
):
    attempt(label, f)
grid.bitmap = displayio.Bitmap(16, 8, 4)
grid.flip_x = True
grid.transpose_xy = True
print(grid.flip_x, grid.flip_y, grid.transpose_xy, grid.x, grid.y)


# Groups: members, refusals, nesting.
class Layer(displayio.Group):
    pass


g = displayio.Group(scale=2, x=-3, y=4)
child = Layer()
g.append(grid)
g.insert(1, child)
g.insert(2, displayio.TileGrid(tiles, pixel_shader=pal))
print(len(g), g.index(child), g[1] is child, g.scale, g.x, g.y, bool(displayio.Group()))
for label, f in (
    ("scale 0", lambda: displayio.Group(scale=0)),
    ("scale 32768", lambda: setattr(g, "scale", 32768)),
    ("grid twice", lambda: displayio.Group().append(grid)),
    ("itself", lambda: g.append(g)),
    ("ancestor", lambda: child.append(g)),
    ("not a layer", lambda: g.append(pal)),
    ("index of stranger", lambda: g.index(displayio.Group())),
    ("slice", lambda: g[0:1]),
    ("pop empty", lambda: displayio.Group().pop()),
):
    attempt(label, f)
popped = g.pop()
g.remove(child)
g[0] = displayio.TileGrid(tiles, pixel_shader=pal)
displayio.Group().append(grid)  # a replaced layer is free again
print(len(g), type(popped).__name__)
deep = top = displayio.Group()
depth = 1
try:
    while depth < 100:
        nxt = displayio.Group()
        deep.append(nxt)
        deep = nxt
        depth += 1
except ValueError as e:
    print("nesting stops at", depth, e)

# Tile palette mappers: binding once, cells, mapping lengths and values.
m = tilepalettemapper.TilePaletteMapper(pal, 2)
print(m.tilegrid, m.width)
mapped = displayio.TileGrid(tiles, pixel_shader=m, width=2, height=2, tile_width=8)
print(m.width, m.height, m.tilegrid is mapped, m[0], m[1, 1])
m[3] = [1, 0]
print(m[1, 1], m[0])
for label, f in (
    ("bound again", lambda: displayio.TileGrid(tiles, pixel_shader=m)),
    ("too long", lambda: m.__setitem__(0, [0, 1, 0])),
    ("value 2", lambda: m.__setitem__(0, [2])),
    ("tuple", lambda: m.__setitem__(0, (0, 1))),
    ("cell 4", lambda: m[4]),
    ("shader type", lambda: tilepalettemapper.TilePaletteMapper(tiles, 2)),
):
    attempt(label, f)
cm = tilepalettemapper.TilePaletteMapper(displayio.ColorConverter(), 3)
displayio.TileGrid(tiles, pixel_shader=cm, tile_width=8)
cm[0] = [0xffffff, 0x10]
print(cm[0])
attempt("value past 0xffffff", lambda: cm.__setitem__(0, [0x1000000]))
