# Every rotation on the 320x240 TFT: the scene is made for each orientation's width and height.
# world: tft320.toml
import panels

display = panels.tft320()
for rotation in (0, 90, 180, 270):
    display.rotation = rotation
    display.root_group = panels.scene(display.width, display.height)
    display.refresh()
    print(rotation, display.width, display.height)
