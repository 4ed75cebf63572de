# Closures: functions made by factories, captured cells read and rebound (nonlocal), and lambdas.
# The driver rewrites the SCALE line (a percentage).
SCALE = 100  # percent of the full size


def make_adder(n):
    def add(x):
        return x + n
    return add


def make_counter():
    count = 0

    def bump(step):
        nonlocal count
        count += step
        return count
    return bump


check = 0
for rep in range(1 + 30 * SCALE // 100):
    bump = make_counter()
    for i in range(10000):
        f = make_adder(i & 15)
        check = (f(check) + bump(i & 3)) & 0xFFFFF
    g = lambda v, k=rep: v * k + 1
    check = (check + g(bump(0))) % 1000003
print(check)
