# Big integers to text against CPython: str, hex, oct, bin and thousands separators over every size up to
# a few thousand bits, around limb and chunk boundaries (powers of two and of ten, and their neighbours).
values = [0, 1, 9, 10, 65535, 65536, 999999999, 1000000000, 4294967295, 4294967296]
for n in (31, 32, 33, 63, 64, 65, 96, 127, 128, 200, 1000, 3001):
    values += [(1 << n) - 1, 1 << n, (1 << n) + 1]
for n in (9, 10, 18, 19, 27, 36, 100, 301):
    values += [10 ** n - 1, 10 ** n, 10 ** n + 1]
values.append(3 ** 2000)
for v in values:
    for x in (v, -v):
        s = str(x)
        assert int(s) == x
        print(len(s), s[:12], s[-12:], hex(x)[-10:], oct(x)[-10:], bin(x)[-20:], "{:,}".format(x)[-16:])
