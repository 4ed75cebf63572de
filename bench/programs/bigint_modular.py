# Big-integer modular arithmetic: modular exponentiation, multiplication and division of multi-thousand-bit numbers.
# The driver rewrites the SCALE line (a percentage).
SCALE = 100  # percent of the full size

m = (1 << 2203) - 1
a = 3 ** 1200 + 17
b = 7 ** 700 + 5
acc = 0
for rnd in range(1 + 6 * SCALE // 100):
    x = pow(a + rnd, 65537, m)
    y = (a * b + rnd) % (b + 12345)
    big = (a * a * b) // (b * 3 + 1)
    z = (big << 300) >> 257
    acc = (acc + x % 1000003 + y % 1000003 + z % 1000003 + len(str(big))) % 1000003
print(acc)
