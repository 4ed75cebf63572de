# The next run: the bus the first run left open was given back with its pins at the end of that run.
import board
import busio

i2c = busio.I2C(board.GP1, board.GP0)
print("GP1/GP0 free again", i2c.try_lock())
i2c.deinit()
i2c = busio.I2C(board.GP5, board.GP4)
i2c.try_lock()
print("scan", [hex(a) for a in i2c.scan()])
i2c.deinit()

# With the pin registry all but full, the bus gets its first line and not its second: the first is given
# back and the construction refused.
import digitalio
import microcontroller

pins = [getattr(microcontroller.pin, name) for name in dir(microcontroller.pin)]
held = [digitalio.DigitalInOut(p) for p in pins
        if isinstance(p, microcontroller.Pin) and p is not board.GP4 and p is not board.GP5]
print("holding", len(held))
try:
    busio.I2C(board.GP5, board.GP4)
except ValueError as e:
    print(e)

print("GP5 given back", digitalio.DigitalInOut(board.GP5).value in (0, 1))
