# world: oled_mono.toml
# The common scene on the 128x64 monochrome OLED over I2C: each colour becomes on or off by its luma
# (the palette's dark blue is off, its light blue and the ring's yellow on), then a partial refresh; a
# controller that does not answer at its address is refused first.
import board
import busio
import i2cdisplaybus
import panels

# Nothing answers at 0x3D: the bus is refused and the display-bus slot stays free.
i2c = busio.I2C(board.GP5, board.GP4)
try:
    i2cdisplaybus.I2CDisplayBus(i2c, device_address=0x3D)
except ValueError as e:
    print(e)
i2c.deinit()
display = panels.mono128x64()
root = panels.scene(128, 64)
display.root_group = root
display.refresh()
root[2].x -= 8
display.refresh()
display.brightness = 0.5
print(display.brightness)
