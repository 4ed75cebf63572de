# Integer loops and calls: small-int arithmetic in while/for loops and plain, default and keyword calls.
# Uses only print, range and int operations; the driver rewrites the SCALE line (a percentage).
SCALE = 100  # percent of the full size


def step(a, b, k=3):
    return (a * k + b) & 0xFFFF


def mix(x, y):
    return step(x, y) ^ step(y, x, k=5)


total = 0
for i in range(1 + 300000 * SCALE // 100):
    total = (total + mix(i, total)) % 1000003
j = 0
acc = 0
while j < 1 + 1000000 * SCALE // 100:
    acc += (j & 7) - (j % 5)
    j += 1
print(total, acc)
