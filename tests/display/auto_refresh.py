# Automatic refresh from the supervisor's background work: with auto_refresh on, the display redraws while
# the program sleeps, first the whole scene, then only the tile that changed; with it off, nothing is sent
# until refresh() is called.
import time
import busdisplay
import displayio
import panels

display = panels.tft240()
root = displayio.Group()
tiles = displayio.Bitmap(16, 8, 2)
for y in range(8):
    for x in range(8, 16):
        tiles[x, y] = 1
palette = displayio.Palette(2)
palette[0] = 0x303030
palette[1] = 0xff8000
grid = displayio.TileGrid(tiles, pixel_shader=palette, width=30, height=30, tile_width=8, tile_height=8)
root.append(grid)
display.root_group = root
display.auto_refresh = True
print(display.auto_refresh)
time.sleep(0.3)
grid[5, 5] = 1
time.sleep(0.3)
display.auto_refresh = False
grid[6, 6] = 1
time.sleep(0.3)
print("nothing sent yet")
display.refresh()
