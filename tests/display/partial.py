# A partial refresh sends only the dirty area: after the full first frame, changing one 8x8 tile sends
# 64 pixels, moving a 10x10 grid by one pixel sends one 11x10 area, and nothing changed sends nothing.
import displayio
import panels

display = panels.tft240()
root = displayio.Group()
grid = panels.tile_grid(30, 30, 0x000040, 0xc0c0c0)
root.append(grid)
block = displayio.Bitmap(10, 10, 2)
block.fill(1)
red = displayio.Palette(2)
red[1] = 0xff0000
mover = displayio.TileGrid(block, pixel_shader=red, x=100, y=100)
root.append(mover)
display.root_group = root
display.refresh()
grid[3, 2] = 1
display.refresh()
mover.x = 101
display.refresh()
display.refresh()
print("done")
