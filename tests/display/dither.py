# Dithering: a smooth grey ramp through a dithering ColorConverter and a dithering Palette beside the same
# ramp without; the dithered halves carry the per-position noise, deterministic from frame to frame.
import displayio
import panels

display = panels.tft240()
root = displayio.Group()
ramp = displayio.Bitmap(120, 1, 256)
for x in range(120):
    ramp[x, 0] = x * 255 // 119
grey = displayio.Palette(256)
for i in range(256):
    grey[i] = i * 0x010101
grey_dithered = displayio.Palette(256, dither=True)
for i in range(256):
    grey_dithered[i] = i * 0x010101
print(grey_dithered.dither, displayio.ColorConverter(dither=True).dither)
for row, shader in enumerate((grey, grey_dithered)):
    band = displayio.Group(scale=2, y=row * 60)
    band.append(displayio.TileGrid(ramp, pixel_shader=shader, height=30, tile_height=1))
    root.append(band)
l8 = displayio.Bitmap(120, 30, 256)
for y in range(30):
    for x in range(120):
        l8[x, y] = x * 255 // 119
converter = displayio.ColorConverter(input_colorspace=displayio.Colorspace.L8, dither=True)
band = displayio.Group(scale=2, y=120)
band.append(displayio.TileGrid(l8, pixel_shader=converter))
root.append(band)
display.root_group = root
display.refresh()
