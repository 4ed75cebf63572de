# The built-in functions with their ordinary arguments and a few of their errors.
print(abs(-3), abs(2.5), divmod(17, 5), divmod(-17, 5), pow(3, 4), pow(2, -2))
print(all([]), all([1, 2]), all([1, 0]), any([]), any([0, 3]), any(x > 2 for x in range(4)))
print(bin(10), bin(-10), oct(64), hex(255), hex(-255), hex(2 ** 40), bin(0))
print(chr(97), ord("a"), ord(chr(955)), ord(b"z"), chr(ord("\u20ac")) == "\u20ac")
print(round(2.5), round(3.5), round(-0.5), round(25, -1), round(35, -1), round(-35, -1), round(149, -2))
print(max(3, 9, 4), min([7, 2, 8]), max("hello"), max([], default="none"), min((5, -6), key=abs))
print(max([(1, "x"), (1, "y")], key=lambda p: p[0]), min(4, 4.0), max(4.0, 4))
print(sorted([5, 2, 9]), sorted("bca", reverse=True), sorted([-4, 3, -1], key=abs))
print(sum([1, 2, 3]), sum([], 7), sum([[1], [2, 3]], []), sum(range(101)))
print(len("abc"), len([]), len({1: 2}), len(range(0, 100, 7)))
print(repr("q"), repr([None, True]), callable(print), callable(3))
print(callable(getattr([], "append", None)), getattr(5, "nosuch", "none"), hasattr([], "append"), hasattr([], "nope"))


class Box:
    pass


b = Box()
setattr(b, "v", 11)
print(b.v, hasattr(b, "v"))
delattr(b, "v")
print(hasattr(b, "v"))

for bad in ("chr(-1)", "ord('ab')", "max([])", "sorted([1], None)", "next(iter([]))"):
    try:
        eval(bad)
    except (ValueError, TypeError, StopIteration) as e:
        print(bad, type(e).__name__)

print(1, 2, 3, sep="|", end=".\n")
print("no newline", end="")
print()


class Sink:
    def __init__(self):
        self.parts = []

    def write(self, s):
        self.parts.append(s)


s = Sink()
print("to", "sink", file=s)
print(s.parts)
