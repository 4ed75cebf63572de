# Blinks a LED: every write is bracketed by the board's clock, for blink.record.py to hold the recorded
# transitions against.
import board, digitalio, time

led = digitalio.DigitalInOut(board.GP15)
led.switch_to_output()
dark = digitalio.DigitalInOut(board.GP16)
dark.switch_to_output(True)
for i in range(4):
    for v in (True, False):
        before = time.monotonic_ns()
        led.value = v
        after = time.monotonic_ns()
        print("set", int(v), before // 1000, after // 1000)
        time.sleep(0.05)
dark.value = False
print("done")
