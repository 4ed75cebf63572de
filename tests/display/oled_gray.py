# world: oled_gray.toml
# The common scene on the 128x128 grayscale OLED over SPI: sixteen levels by luma, two pixels a byte.
import panels

display = panels.gray128()
display.root_group = panels.scene(128, 128)
display.refresh()
