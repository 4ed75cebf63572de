# The demo scene on the 240x240 TFT: a checkered tile grid through a palette, a bitmap drawn with a
# gradient through a ColorConverter, scaled groups, a hidden layer.
import board
import busio
import displayio
import fourwire
import busdisplay

INIT = bytes((
    0x01, 0x80, 150,          # software reset, 150 ms
    0x11, 0x80, 255,          # out of sleep, 500 ms
    0x3A, 0x81, 0x55, 10,     # 16-bit colour
    0x36, 0x01, 0x00,         # memory access: no exchange or mirroring
    0x13, 0x00,               # normal mode
    0x29, 0x80, 100,          # display on
))

displayio.release_displays()
spi = busio.SPI(board.GP18, MOSI=board.GP19)
bus = fourwire.FourWire(spi, command=board.GP16, chip_select=board.GP17, reset=board.GP20, baudrate=24000000)
display = busdisplay.BusDisplay(bus, INIT, width=240, height=240, rowstart=80, auto_refresh=False)

root = displayio.Group()
# Checkerboard background: 2 tiles of 8x8 in one bitmap, 30x30 cells.
tiles = displayio.Bitmap(16, 8, 2)
for y in range(8):
    for x in range(8, 16):
        tiles[x, y] = 1
palette = displayio.Palette(2)
palette[0] = 0x102040
palette[1] = 0x204080
board_grid = displayio.TileGrid(tiles, pixel_shader=palette, width=30, height=30, tile_width=8, tile_height=8)
for cy in range(30):
    for cx in range(30):
        board_grid[cx, cy] = (cx + cy) % 2
root.append(board_grid)

# A red-to-blue gradient through a ColorConverter, 64x32, shown at scale 2.
gradient = displayio.Bitmap(64, 32, 65536)
for y in range(32):
    for x in range(64):
        r = x * 31 // 63
        b = 31 - r
        g = y * 63 // 31
        gradient[x, y] = (r << 11) | (g << 5) | b
scaled = displayio.Group(scale=2, x=56, y=20)
scaled.append(displayio.TileGrid(gradient, pixel_shader=displayio.ColorConverter(
    input_colorspace=displayio.Colorspace.RGB565)))
root.append(scaled)

# A yellow square with a transparent hole, and a hidden white layer above everything.
square = displayio.Bitmap(40, 40, 2)
square.fill(1)
for y in range(10, 30):
    for x in range(10, 30):
        square[x, y] = 0
yellow = displayio.Palette(2)
yellow[1] = 0xffff00
yellow.make_transparent(0)
root.append(displayio.TileGrid(square, pixel_shader=yellow, x=100, y=150))
hidden = displayio.Bitmap(240, 240, 2)
hidden.fill(1)
white = displayio.Palette(2)
white[1] = 0xffffff
layer = displayio.TileGrid(hidden, pixel_shader=white)
layer.hidden = True
root.append(layer)

display.root_group = root
display.refresh()
print("refreshed", display.width, display.height)
