# A button with the pin's pull-up: idle high, low while pressed; edges found by polling, debounced by
# asking for the new level to hold for 10 ms.
import board, digitalio, time

button = digitalio.DigitalInOut(board.GP14)
print("no pull, floating:", button.value)
button.switch_to_input(pull=digitalio.Pull.UP)


def wait_for(level):
    while True:
        while button.value != level:
            pass
        t = time.monotonic()
        while button.value == level and time.monotonic() - t < 0.01:
            pass
        if button.value == level:
            return


wait_for(True)  # start from a released button
for i in range(2):
    wait_for(False)
    print("pressed", button.value)
    wait_for(True)
    print("released", button.value)
button.pull = digitalio.Pull.DOWN
wait_for(False)
print("with a pull-down the line stays low, pressed or not:", button.value)

# An open-drain output reads back what was written, even while something else holds the line low.
held = digitalio.DigitalInOut(board.GP20)
held.switch_to_output(True, digitalio.DriveMode.OPEN_DRAIN)
print("open drain written high, held low outside:", held.value)
held.switch_to_input(pull=digitalio.Pull.UP)
print("read as an input:", held.value)
