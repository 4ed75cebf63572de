x = 6
y = 7
print(x * y, x - y, x // y, -x // y, x % -4, 7 // -2, 7 % -2)
print(1 << 10, -1 >> 100, 1 >> 100, ~5)
print(x < y, x == 6, x != 6)
