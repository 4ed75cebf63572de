# The next run: the bus the first run left open was given back with its pins at the end of that run.
import board
import busio

i2c = busio.I2C(board.GP1, board.GP0)
print("GP1/GP0 free again", i2c.try_lock())
i2c.deinit()
i2c = busio.I2C(board.GP5, board.GP4)
i2c.try_lock()
print("scan", [hex(a) for a in i2c.scan()])
