# Automatic refresh from the supervisor's background work: with auto_refresh on, the display redraws while
# the program sleeps, first the whole scene, then only the tile that changed; with it off, nothing is sent
# until refresh() is called.
import time
import busdisplay
import displayio
import panels

display = panels.tft240()
root = displayio.Group()
grid = panels.tile_grid(30, 30, 0x303030, 0xff8000)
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
