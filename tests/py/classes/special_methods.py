# Operators and protocols through special methods: arithmetic with reflected and in-place forms,
# NotImplemented, comparisons, hashing rules, truth and length, subscription, iteration, calls,
# containment and the with statement.
class V:
    def __init__(self, *items):
        self.items = list(items)

    def __repr__(self):
        return "V" + repr(tuple(self.items))

    def __add__(self, other):
        if isinstance(other, V):
            return V(*[a + b for a, b in zip_(self.items, other.items)])
        if isinstance(other, int):
            return V(*[a + other for a in self.items])
        return NotImplemented

    def __radd__(self, other):
        return V(*[other + a for a in self.items])

    def __iadd__(self, other):
        self.items.append(other)
        return self

    def __sub__(self, other):
        return NotImplemented

    def __neg__(self):
        return V(*[-a for a in self.items])

    def __eq__(self, other):
        return isinstance(other, V) and self.items == other.items

    def __lt__(self, other):
        return len(self.items) < len(other.items)

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        return self.items[i]

    def __setitem__(self, i, v):
        self.items[i] = v

    def __delitem__(self, i):
        del self.items[i]

    def __contains__(self, x):
        return x in self.items

    def __call__(self, k, scale=1):
        return self.items[k] * scale


def zip_(a, b):
    return [(a[i], b[i]) for i in range(len(a))]


a = V(1, 2)
b = V(10, 20)
print(a + b, a + 1, 5 + a, -a)
c = a
c += 7
print(c, a, c is a)
try:
    a - b
except TypeError:
    print("TypeError for -")
try:
    a + "x"
except TypeError:
    print("TypeError for + str")
print(a == V(1, 2, 7), a != V(1, 2, 7), a == b, a != b, b < a, a == 3)
print(len(a), bool(V()), bool(a), a[0], a[-1], 2 in a, 99 in a, 99 not in a)
a[0] = 100
del a[1]
print(a, a(0), a(1, scale=3))
print([x for x in a], list(iter(a)))


class Seq:
    def __getitem__(self, i):
        if i >= 3:
            raise IndexError
        return i * i


print([x for x in Seq()], 4 in Seq(), 5 in Seq())


class Countdown:
    def __init__(self, n):
        self.n = n

    def __iter__(self):
        return self

    def __next__(self):
        if self.n == 0:
            raise StopIteration
        self.n -= 1
        return self.n


print(list(Countdown(3)))
it = iter(Countdown(2))
print(next(it), next(it), next(it, "done"))


class Truthy:
    def __bool__(self):
        return False

    def __len__(self):
        return 5


print(bool(Truthy()), not Truthy(), "yes" if Truthy() else "no")


class EqOnly:
    def __eq__(self, other):
        return True


class Plain:
    pass


d = {}
d[Plain()] = 1
try:
    d[EqOnly()] = 2
except TypeError:
    print("unhashable")


class Hashed:
    def __init__(self, h):
        self.h = h

    def __hash__(self):
        return self.h

    def __eq__(self, other):
        return self.h == other.h


d = {Hashed(1): "one"}
print(d[Hashed(1)], len(d))


class Ctx:
    def __enter__(self):
        print("enter")
        return self

    def __exit__(self, t, v, tb):
        print("exit", t is not None)
        return True


with Ctx() as x:
    print("body", type(x).__name__)
with Ctx():
    raise ValueError
print("after")
try:
    Plain()()
except TypeError:
    print("not callable")


class Str:
    def __str__(self):
        return "str form"


class Repr:
    def __repr__(self):
        return "repr form"


print(Str(), Repr(), [Repr()], str(Repr()))
