# Small-integer arithmetic, comparisons and bit operations, including the floor rules.
vals = [7, -7, 2, -2, 1, 13]
for a in vals:
    row = []
    for b in vals:
        row.append((a + b, a - b, a * b, a // b, a % b, a & b, a | b, a ^ b))
    print(a, row)
print((7 // 2, 7 % 2), (-7 // 2, -7 % 2))
print(1 << 10, 5 >> 1, -1 >> 100, 1 >> 100, ~5, -(-5), +3)
print(2 ** 10, 3 ** 0, (-2) ** 3)
print(1 < 2 < 3, 1 < 3 < 2, 3 > 2 == 2)
x = 10
x += 5
x -= 3
x *= 2
x //= 5
x %= 3
x <<= 4
x |= 1
x ^= 3
x &= 0xff
print(x)
print(1073741823 + 0, -1073741824 + 0)
