# The display tests' panels: the bus and display set-up for each model of the simulator's world files.
import board
import busio
import displayio
import fourwire
import i2cdisplaybus
import busdisplay

TFT_INIT = bytes((
    0x01, 0x80, 150,        # software reset, 150 ms
    0x11, 0x80, 255,        # out of sleep, 500 ms
    0x3A, 0x81, 0x55, 10,   # 16-bit colour
    0x36, 0x01, 0x00,       # memory access: no exchange or mirroring
    0x13, 0x00,             # normal mode
    0x29, 0x80, 100,        # display on
))

GRAY_INIT = bytes((
    0xAE, 0x00,             # display off
    0xA0, 0x01, 0x51,       # remap
    0xA8, 0x01, 0x7F,       # 128 rows
    0x81, 0x01, 0x80,       # contrast
    0xAF, 0x00,             # display on
))

MONO_INIT = bytes((
    0xAE, 0x00,             # display off
    0x20, 0x01, 0x00,       # horizontal addressing
    0xA8, 0x01, 0x3F,       # 64 rows
    0x8D, 0x01, 0x14,       # charge pump on
    0xAF, 0x00,             # display on
))


_spi = None


def spi_bus(baudrate=24000000):
    global _spi
    displayio.release_displays()
    if _spi is None:  # released displays leave the SPI bus to the program, which uses it again
        _spi = busio.SPI(board.GP18, MOSI=board.GP19)
    return fourwire.FourWire(_spi, command=board.GP16, chip_select=board.GP17, reset=board.GP20, baudrate=baudrate)


def tft240(rotation=0, init=TFT_INIT):
    return busdisplay.BusDisplay(spi_bus(), init, width=240, height=240, rowstart=80, rotation=rotation,
                                 auto_refresh=False)


def tft320(rotation=0):
    return busdisplay.BusDisplay(spi_bus(), TFT_INIT, width=320, height=240, rotation=rotation, auto_refresh=False)


def gray128():
    return busdisplay.BusDisplay(spi_bus(10000000), GRAY_INIT, width=128, height=128, color_depth=4, grayscale=True,
                                 set_column_command=0x15, set_row_command=0x75, write_ram_command=0x5C,
                                 single_byte_bounds=True, auto_refresh=False)


def mono128x64():
    displayio.release_displays()
    i2c = busio.I2C(board.GP5, board.GP4)
    bus = i2cdisplaybus.I2CDisplayBus(i2c, device_address=0x3C)
    return busdisplay.BusDisplay(bus, MONO_INIT, width=128, height=64, color_depth=1, grayscale=True,
                                 pixels_in_byte_share_row=False, set_column_command=0x21, set_row_command=0x22,
                                 data_as_commands=True, single_byte_bounds=True, brightness_command=0x81,
                                 auto_refresh=False)


def tile_grid(columns, rows, dark, light):
    """A grid of 8x8 tiles, all dark: tile 0 of a two-tile bitmap through a palette, tile 1 light."""
    tiles = displayio.Bitmap(16, 8, 2)
    for y in range(8):
        for x in range(8, 16):
            tiles[x, y] = 1
    palette = displayio.Palette(2)
    palette[0] = dark
    palette[1] = light
    return displayio.TileGrid(tiles, pixel_shader=palette, width=columns, height=rows, tile_width=8, tile_height=8)


def scene(width, height):
    """The scene every panel shows: a palette tile grid with a ColorConverter gradient and a ring above it."""
    root = displayio.Group()
    grid = tile_grid(width // 8, height // 8, 0x102040, 0x6080c0)
    for cy in range(height // 8):
        for cx in range(width // 8):
            grid[cx, cy] = (cx + cy) % 2
    root.append(grid)
    gradient = displayio.Bitmap(32, 16, 65536)
    for y in range(16):
        for x in range(32):
            gradient[x, y] = ((x * 31 // 31) << 11) | ((y * 63 // 15) << 5) | (31 - x)
    scaled = displayio.Group(scale=2, x=8, y=8)
    scaled.append(displayio.TileGrid(gradient, pixel_shader=displayio.ColorConverter(
        input_colorspace=displayio.Colorspace.RGB565)))
    root.append(scaled)
    ring = displayio.Bitmap(24, 24, 2)
    ring.fill(1)
    for y in range(6, 18):
        for x in range(6, 18):
            ring[x, y] = 0
    yellow = displayio.Palette(2)
    yellow[1] = 0xffff00
    yellow.make_transparent(0)
    root.append(displayio.TileGrid(ring, pixel_shader=yellow, x=width - 40, y=height - 40))
    return root
