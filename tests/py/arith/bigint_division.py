# Big-integer floor division and remainder against CPython: random magnitudes of every digit count up to
# ~60 words, divisors of one and two words, and the shapes that make quotient estimates too large
# (all-ones words, powers of two and their neighbours, a divisor's top word just above a dividend's).
seed = 12345


def rand_bits(n):
    global seed
    x = 0
    for _ in range((n + 29) // 30):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        x = (x << 30) | (seed >> 1)
    return x >> ((n + 29) // 30 * 30 - n) if n > 0 else 0


def check(a, b):
    q, r = divmod(a, b)
    assert q * b + r == a, (a, b)
    assert (r == 0) or ((r > 0) == (b > 0)), (a, b)
    return (q ^ (r << 3)) % 1000000007


acc = 0
lines = []
for abits in (17, 31, 32, 33, 47, 63, 64, 65, 95, 127, 128, 129, 200, 511, 1000, 1900):
    for bbits in (2, 15, 16, 17, 31, 32, 33, 48, 64, 65, 100, 130, 500, 999):
        if bbits > abits + 40:
            continue
        for k in range(3):
            a = rand_bits(abits) | (1 << (abits - 1))
            b = rand_bits(bbits) | (1 << (bbits - 1))
            acc = (acc * 31 + check(a, b) + check(-a, b) + check(a, -b)) % 1000000007
    lines.append("%d %d" % (abits, acc))
print("\n".join(lines))

shapes = []
for n in (32, 48, 64, 96, 160, 320, 640):
    shapes += [(1 << n) - 1, 1 << n, (1 << n) + 1, ((1 << n) - 1) << 17, (1 << (n - 1)) + 1]
for a in shapes:
    for b in shapes:
        for a2 in (a, a * a, a * a * a + 12345):
            acc = (acc * 31 + check(a2, b)) % 1000000007
print(acc)
print(divmod(3 ** 2000, 7 ** 300) == (3 ** 2000 // 7 ** 300, 3 ** 2000 % 7 ** 300), (10 ** 400) // (10 ** 200 + 1) % 10 ** 9)
