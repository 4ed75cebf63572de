# Objects with __index__ serve as integers wherever Python takes an index: subscripts, slices,
# repetition, int(), bin(), oct(), hex() and range().
class I:
    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


a = [10, 20, 30, 40]
print(a[I(1)], a[I(-1)], (1, 2, 3)[I(2)], "abcd"[I(1)], b"xyz"[I(0)], range(10)[I(3)], bytearray(b"qr")[I(1)])
print(a[I(1):I(3)], "abcdef"[I(1):I(5):I(2)], (1, 2, 3)[:I(2)], b"hello"[I(-3):])
print(bin(I(5)), hex(I(255)), oct(I(8)), int(I(7)), list(range(I(3))), list(range(I(1), I(7), I(2))))
c = a[:]
c[I(0)] = 99
del c[I(1)]
print(c, [0] * I(3), "ab" * I(2), (1,) * I(2), I(2) * "x")


class Big:
    def __index__(self):
        return 2 ** 70


print(hex(Big()), a[Big():])


class Bad:
    def __index__(self):
        return "x"


for call in (lambda: a[Bad()], lambda: a[object()], lambda: hex(1.5), lambda: [1] * Bad(), lambda: range(Bad())):
    try:
        call()
    except TypeError:
        print("TypeError")
