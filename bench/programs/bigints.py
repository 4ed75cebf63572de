# Big integers: factorials, powers, modular exponentiation by squaring, division and bitwise work.
# The driver rewrites the SCALE line (a percentage).
SCALE = 100  # percent of the full size


def powmod(b, e, m):
    r = 1
    b %= m
    while e:
        if e & 1:
            r = r * b % m
        b = b * b % m
        e >>= 1
    return r


check = 0
for rep in range(1 + 36 * SCALE // 100):
    f = 1
    for i in range(1, 1500):
        f *= i
    m = (1 << 521) - 1
    check ^= powmod(3, 10**150 + rep, m)
    q = f // (7**200 + rep)
    check ^= (q % m) ^ (f >> 1000) & ((1 << 200) - 1)
    x = 1
    for i in range(2000):
        x = (x * 1000003 + i) ^ (x >> 17)
    check ^= x % (10**30 + 7)
print(check)
