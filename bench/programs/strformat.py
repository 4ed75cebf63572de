# String formatting: %-format, str.format and f-strings with width, fill, alignment, sign, precision,
# thousands grouping and the integer bases. Floats are multiples of 1/8 so that single and double
# precision print them alike. The driver rewrites the SCALE line (a percentage).
SCALE = 100  # percent of the full size

check = 0
for rep in range(1 + 25 * SCALE // 100):
    for i in range(2000):
        x = (i - 1000) * 0.125
        name = "n%d" % (i % 37)
        a = "%5d|%-6s|%08.3f|%+.2e|%x|%o|%%|%c" % (i, name, x, x, i, i, 65 + i % 26)
        b = "{:>7}|{:^9}|{:<5.1f}|{:+,}|{:#x}|{:_b}|{!r}".format(i, name, x, i * 1001, i, i, name)
        c = f"{i:06d}|{x:10.3f}|{name:*^8}|{i * 12345:,}|{x:g}|{i:#o}|{name!r:>6}"
        check = (check + len(a) * 3 + len(b) * 5 + len(c) * 7 + ord(a[i % len(a)]) + ord(c[i % len(c)])) % 1000000007
print(check)
