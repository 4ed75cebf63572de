# Wrong initialisation sequences. One whose lengths run past its end is refused before anything is sent;
# one that skips the reset and sets an 18-bit colour mode is sent, and the panel's protocol checks report
# each fault (the frame it shows is garbled, as a real panel's would be).
import board
import busio
import displayio
import fourwire
import busdisplay

displayio.release_displays()
spi = busio.SPI(board.GP18, MOSI=board.GP19)
bus = fourwire.FourWire(spi, command=board.GP16, chip_select=board.GP17)  # reset line left unconnected
for sequence in (b"\x11\x80", b"\x29\x05\x01\x02", b"\x3a"):
    try:
        busdisplay.BusDisplay(bus, sequence, width=240, height=240, rowstart=80)
    except ValueError as e:
        print("refused", sequence, e)
wrong = bytes((
    0x11, 0x80, 20,        # out of sleep, but no reset first
    0x3A, 0x01, 0x66,      # 18-bit colour, which a 16-bit refresh does not send
    0x29, 0x00,            # display on
))
display = busdisplay.BusDisplay(bus, wrong, width=240, height=240, rowstart=80, auto_refresh=False)
group = displayio.Group()
bitmap = displayio.Bitmap(8, 8, 2)
bitmap.fill(1)
palette = displayio.Palette(2)
palette[1] = 0x00ff00
group.append(displayio.TileGrid(bitmap, pixel_shader=palette))
display.root_group = group
display.refresh()
print("sent")
