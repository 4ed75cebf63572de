# The display objects' Python face on the 240x240 TFT: slots, rotation, refresh rules, brightness,
# fill_row, root groups, release and a second display.
import time
import board
import busio
import displayio
import fourwire
import busdisplay
import panels


def attempt(label, f):
    try:
        print(label, f())
    except Exception as e:
        print(label, type(e).__name__, e)


display = panels.tft240()
bus = display.bus
print(type(bus).__name__, display.width, display.height, display.rotation, display.auto_refresh)
for label, f in (
    ("second bus", lambda: fourwire.FourWire(busio.SPI(board.GP10, MOSI=board.GP11))),
    ("second display", lambda: busdisplay.BusDisplay(bus, panels.TFT_INIT, width=240, height=240)),
    ("rotation 45", lambda: busdisplay.BusDisplay(bus, b"", width=240, height=240, rotation=45)),
    ("bus type", lambda: busdisplay.BusDisplay(displayio.Group(), b"", width=240, height=240)),
    ("SH1107 at 16 bits", lambda: busdisplay.BusDisplay(bus, b"", width=8, height=8, SH1107_addressing=True)),
    ("no width", lambda: busdisplay.BusDisplay(bus, b"", height=8)),
    ("show", lambda: display.show(displayio.Group())),
    ("brightness", lambda: display.brightness),
    ("brightness 1.5", lambda: setattr(display, "brightness", 1.5)),
    ("brightness 0.5", lambda: setattr(display, "brightness", 0.5)),
    ("target 0", lambda: display.refresh(target_frames_per_second=0)),
    ("target 1001", lambda: display.refresh(target_frames_per_second=1001)),
    ("minimum 2000", lambda: display.refresh(minimum_frames_per_second=2000)),
    ("fill_row short", lambda: display.fill_row(0, bytearray(479))),
    ("fill_row y", lambda: display.fill_row(240, bytearray(480))),
    ("root group str", lambda: setattr(display, "root_group", "x")),
):
    attempt(label, f)

group = displayio.Group()
bitmap = displayio.Bitmap(4, 1, 4)
for x in range(4):
    bitmap[x, 0] = x
palette = displayio.Palette(4)
palette[0], palette[1], palette[2], palette[3] = 0xff0000, 0x00ff00, 0x0000ff, 0xffffff
group.append(displayio.TileGrid(bitmap, pixel_shader=palette))
attempt("member as root", lambda: setattr(display, "root_group", group[0]))
display.root_group = group
print(display.root_group is group)
attempt("root group into a group", lambda: displayio.Group().append(group))
member = displayio.Group()
displayio.Group().append(member)
attempt("member group as root", lambda: setattr(display, "root_group", member))
row = display.fill_row(0, bytearray(480))
print(bytes(row[:8]).hex())

# Frame-rate rules: the first manual refresh always runs; a late call drops its frame; a slow display
# raises when a minimum is asked for.
print(display.refresh(target_frames_per_second=10))
time.sleep(0.15)
print(display.refresh(target_frames_per_second=10))
attempt("minimum 50 after 150 ms", lambda: (time.sleep(0.15), display.refresh(minimum_frames_per_second=50)))

display.rotation = 450
print(display.rotation, display.width, display.height)
display.rotation = -90
print(display.rotation)
display.root_group = None
print(display.root_group)
display.refresh()  # black: nothing is shown

displayio.release_displays()
attempt("bus after release", lambda: display.bus)
display = panels.tft240()
display.root_group = group
display.refresh()
print("again", display.width)

# The primary display the supervisor uses: none until set.
import supervisor
print(supervisor.runtime.display)
supervisor.runtime.display = display
print(supervisor.runtime.display is display)
attempt("primary of another type", lambda: setattr(supervisor.runtime, "display", group))
supervisor.runtime.display = None
print(supervisor.runtime.display)
