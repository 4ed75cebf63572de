del x
del x,
del x, y[0], z.a

global a, b, c

assert x
assert x, 'message'

raise
raise E
raise E(1) from F

x.y.z = 1
x[0] = 1
x[0][1].y = 2

A = const(1)

x = errno.ENOENT

if True:
    if False:
        pass
    else:
        x = 1
# trailing comment

def f():
	if x:
		return 1
	return 2

x = 1
y = 2

x = (
    # comment inside
    1
)

x = [i for i in range(10) if i % 2 == 0]

x = a.b(c)[d](e).f

x = 1 if y else 2

x = (yield)

x = ((((((((((1))))))))))

return 1, 2

break
continue

x = 10 ** 20 + 1 / 0 + 1 << 100

x = -2 ** -1

x = {1: {2: [3, (4,)]}}

x = ()
y = (1,)
z = (1, 2)

class Point:
    def __init__(self, x, y):
        self.x = x
        self.y = y

    def __repr__(self):
        return f'Point({self.x}, {self.y})'


def main():
    points = [Point(i, i * i) for i in range(5)]
    for p in points:
        if p.x > 2 and not p.y < 3:
            print(p)
        else:
            continue
    return sum(p.x for p in points)

import time
import board
import digitalio

led = digitalio.DigitalInOut(board.LED)
led.direction = digitalio.Direction.OUTPUT
while True:
    led.value = not led.value
    time.sleep(0.5)

x = 1 +

x = [*a, 1, *b], (*a,), {*s, 2}, {**d, 'k': 1, **e}

class C(B, metaclass=M, tag=1): pass
