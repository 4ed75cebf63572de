# float rules whose results single precision shows exactly as CPython does: floor division and modulo
# signs, parsing with underscores and whitespace, hashing equal to int, and the float methods.
for a, b in ((7.5, 2), (-7.5, 2), (7.5, -2), (-7.5, -2), (0.0, -3), (-0.0, 3), (5, float("inf")), (-5, float("inf"))):
    print(a // b, a % b)
print(float(" 1_000.5\n"), float("-inf"), float("nAn"), float(".5"), float("5."), float("1e3"), float(b"2.25"))
for t in ("1__0", "_1", "1_", "1._5", "1e", ".", "0x10", "", "1 2"):
    try:
        float(t)
        print("no error")
    except ValueError:
        print("ValueError", repr(t))
print({2.0: "a"}[2], {0: "z"}[-0.0], {2 ** 40: "b"}[2.0 ** 40], 2 ** 40 == 2.0 ** 40)
print((3.0).is_integer(), (3.5).is_integer(), (0.75).as_integer_ratio(), (-2.5).as_integer_ratio(), (8.0).as_integer_ratio())
print(1 == 1.0, 1 < 1.5, -0.5 > 0, 2.5 ** 2, 2 ** -1, 10 / 4, 7 // 2.0, -7 % 2.0, (2.5).real, (2.5).imag)
try:
    0.0 ** -1
except ZeroDivisionError:
    print("ZeroDivisionError")
nan = float("nan")
print(nan == nan, nan != nan, nan < 1, nan > 1)
