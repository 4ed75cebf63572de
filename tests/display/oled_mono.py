# world: oled_mono.toml
# The common scene on the 128x64 monochrome OLED over I2C: each colour becomes on or off by its luma
# (the palette's dark blue is off, its light blue and the ring's yellow on), then a partial refresh.
import panels

display = panels.mono128x64()
root = panels.scene(128, 64)
display.root_group = root
display.refresh()
root[2].x -= 8
display.refresh()
display.brightness = 0.5
print(display.brightness)
