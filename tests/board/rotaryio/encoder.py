# rotaryio.IncrementalEncoder's rules: the divisor's range, pins in use or repeated, deinit, release at the
# end of a with block. (Turning is tested end to end with the world's encoder.)
import board, digitalio, rotaryio


def error(f, *args, **kwargs):
    try:
        f(*args, **kwargs)
        print("no error")
    except Exception as ex:
        print(type(ex).__name__, ex)


enc = rotaryio.IncrementalEncoder(board.GP2, board.GP3, divisor=1)
print(enc.position, enc.divisor)
enc.position = -5
enc.divisor = 127
print(enc.position, enc.divisor)
error(setattr, enc, "divisor", 0)
error(setattr, enc, "divisor", 128)
error(setattr, enc, "divisor", -4)
print(enc.divisor)
error(rotaryio.IncrementalEncoder, board.GP3, board.GP4)
error(digitalio.DigitalInOut, board.GP2)
enc.deinit()
enc.deinit()
error(getattr, enc, "position")
error(setattr, enc, "divisor", 2)
with rotaryio.IncrementalEncoder(board.GP2, board.GP3) as again:
    print(again.position, again.divisor)
digitalio.DigitalInOut(board.GP2).deinit()
error(rotaryio.IncrementalEncoder, board.GP2, board.GP3, divisor=0)
error(rotaryio.IncrementalEncoder, board.GP2, board.GP3, divisor=200)
error(rotaryio.IncrementalEncoder, board.GP2, board.GP2)
error(rotaryio.IncrementalEncoder, board.GP2, 3)
error(rotaryio.IncrementalEncoder, board.GP2)
error(rotaryio.IncrementalEncoder, board.GP2, board.GP3, divisor="4")
# The failed constructions left nothing claimed.
rotaryio.IncrementalEncoder(pin_a=board.GP2, pin_b=board.GP3, divisor=2).deinit()
print("done")
