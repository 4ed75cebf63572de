# Shown in the live window by display_window_test.py: the common scene on the 240x240 TFT, held for a while.
import time
import panels

display = panels.tft240()
display.root_group = panels.scene(240, 240)
display.refresh()
print("shown")
time.sleep(20)
