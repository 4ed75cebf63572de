# Every rotation on the 240x240 TFT, whose glass starts at RAM row 80: the same scene at 0, 90, 180, 270.
import panels

display = panels.tft240()
root = panels.scene(240, 240)
for rotation in (0, 90, 180, 270):
    display.rotation = rotation
    display.root_group = None
    display.root_group = root
    display.refresh()
    print(rotation, display.width, display.height)
