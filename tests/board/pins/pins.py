# Pins and board names, claims through digitalio, deinit and reuse, and the bad-input messages.
import board, digitalio, microcontroller


def tries(label, fn):
    try:
        print(label, "->", repr(fn()))
    except Exception as e:
        print(label, "->", type(e).__name__, e)


print(board.A0 is board.GP26, board.GP26_A0 is board.A0, board.A0, board.GP26, board.A2)
print(board.board_id, board.GP0, microcontroller.pin.PGPIO0_23, microcontroller.pin.PCYW43_GPIO_00)
print(microcontroller.pin.PGPIO0_05 is board.GP5, len([n for n in dir(board) if n.startswith(("GP", "A"))]))
print(hash(board.GP3) == hash(board.GP3), board.GP3 == board.GP4, {board.GP3: 1}[board.GP3])

tries("DigitalInOut(pin=)", lambda: digitalio.DigitalInOut(pin=board.GP2))
tries("DigitalInOut(3)", lambda: digitalio.DigitalInOut(3))
tries("DigitalInOut(None)", lambda: digitalio.DigitalInOut(None))
tries("DigitalInOut()", lambda: digitalio.DigitalInOut())
tries("Pin()", lambda: microcontroller.Pin())

d = digitalio.DigitalInOut(board.GP5)
tries("second user of GP5", lambda: digitalio.DigitalInOut(board.GP5))
a0 = digitalio.DigitalInOut(board.GP26)
tries("second user of A0 alias", lambda: digitalio.DigitalInOut(board.A0))
a0.deinit()
print(d.direction, d.pull, d.value)
tries("drive_mode on an input", lambda: d.drive_mode)
tries("value = on an input", lambda: setattr(d, "value", 1))
tries("pull = 1", lambda: setattr(d, "pull", 1))
tries("switch_to_input(pull=Direction.INPUT)", lambda: d.switch_to_input(pull=digitalio.Direction.INPUT))
d.switch_to_output(value=True, drive_mode=digitalio.DriveMode.OPEN_DRAIN)
print(d.direction, d.drive_mode, d.value)
tries("pull on an output", lambda: d.pull)
tries("drive_mode = 0", lambda: setattr(d, "drive_mode", 0))
tries("switch_to_output(drive_mode=None)", lambda: d.switch_to_output(drive_mode=None))
tries("direction = 1", lambda: setattr(d, "direction", 1))
d.direction = digitalio.Direction.OUTPUT  # always push-pull and low
print(d.drive_mode, d.value)
d.value = []
print(d.value)
d.deinit()
d.deinit()
for what in ("value", "direction", "pull", "drive_mode"):
    tries("deinited " + what, lambda: getattr(d, what))
tries("deinited switch_to_input()", lambda: d.switch_to_input())
tries("deinited __enter__ is allowed", lambda: d.__enter__() is d)

with digitalio.DigitalInOut(board.GP5) as again:
    again.switch_to_output(True)
    print("reused GP5", again.value)
tries("after with", lambda: again.value)
try:
    with digitalio.DigitalInOut(board.GP5) as again:
        raise OSError(5)
except OSError:
    pass
tries("after a with left by an exception", lambda: again.value)
digitalio.DigitalInOut(board.GP5).deinit()

# The Wi-Fi chip's lines have no pulls and no open drain: refusals raise, and nothing changes.
w = digitalio.DigitalInOut(microcontroller.pin.PCYW43_GPIO_00)
tries("pull on a Wi-Fi chip line", lambda: w.switch_to_input(pull=digitalio.Pull.UP))
print(w.pull)
tries("open drain on a Wi-Fi chip line", lambda: w.switch_to_output(drive_mode=digitalio.DriveMode.OPEN_DRAIN))
print(w.direction)
w.switch_to_output(True)
print(w.direction, w.value)
w.deinit()

# 32 claims fill the broker's registry; the 33rd pin (there are 33) is refused.
names = [n for n in sorted(dir(microcontroller.pin)) if n.startswith("P")]
print(len(names))
held = [digitalio.DigitalInOut(getattr(microcontroller.pin, n)) for n in names[:32]]
last = names[32]
tries("33rd claim " + last, lambda: digitalio.DigitalInOut(getattr(microcontroller.pin, last)))
for h in held:
    h.deinit()
print(digitalio.DigitalInOut(getattr(microcontroller.pin, last)).direction)
print(digitalio.Direction.INPUT, digitalio.DriveMode.PUSH_PULL, digitalio.Pull.DOWN)
