# A 1-bit and a 4-bit bitmap through palettes, nested groups with scale (2 inside 2) and hidden layers
# (a hidden grid, a grid inside a hidden group), flips and a transposed grid.
import displayio
import panels

display = panels.tft240()
root = displayio.Group()

one = displayio.Bitmap(12, 12, 2)
for i in range(12):
    one[i, i] = 1
    one[11 - i, i] = 1
    one[i, 0] = 1
mono = displayio.Palette(2)
mono[0] = 0x000000
mono[1] = 0x00ff00
root.append(displayio.TileGrid(one, pixel_shader=mono, x=4, y=4))

four = displayio.Bitmap(16, 16, 16)
for y in range(16):
    for x in range(16):
        four[x, y] = (x + y) % 16
sixteen = displayio.Palette(16)
for i in range(16):
    sixteen[i] = (i * 16) << 16 | (255 - i * 16) << 8 | (i * 8)
outer = displayio.Group(scale=2, x=24, y=4)
inner = displayio.Group(scale=2, x=10, y=10)
inner.append(displayio.TileGrid(four, pixel_shader=sixteen))
outer.append(displayio.TileGrid(four, pixel_shader=sixteen))
outer.append(inner)
root.append(outer)

flipped = displayio.TileGrid(four, pixel_shader=sixteen, x=4, y=120)
flipped.flip_x = True
root.append(flipped)
transposed = displayio.TileGrid(one, pixel_shader=mono, x=40, y=120)
transposed.transpose_xy = True
root.append(transposed)

hidden_grid = displayio.TileGrid(one, pixel_shader=mono, x=80, y=120)
hidden_grid.hidden = True
root.append(hidden_grid)
hidden_group = displayio.Group(x=120, y=120)
hidden_group.append(displayio.TileGrid(four, pixel_shader=sixteen))
hidden_group.hidden = True
root.append(hidden_group)

display.root_group = root
display.refresh()
# Showing the hidden group again draws it, and only it.
hidden_group.hidden = False
display.refresh()
