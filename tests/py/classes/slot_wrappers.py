# Special methods of built-in types are attributes: through the class they take self first, through an
# instance they are bound; a subclass reaches its built-in base's slot through them.


class Error(Exception):
    def __init__(self, message, code):
        Exception.__init__(self, message)
        self.code = code


e = Error("disk full", 28)
print(e, e.args, e.code, str(e))
try:
    raise Error("again", 5)
except Exception as caught:
    print(type(caught).__name__, caught.args, caught.code)


class Plain:
    def __init__(self):
        object.__init__(self)

    def __eq__(self, other):
        return object.__eq__(self, other)


p = Plain()
print(p == p, p == Plain(), object.__eq__(p, 1), object.__ne__(p, p))

# Operators through the class and through an instance; an operand of the wrong type is NotImplemented.
print(int.__add__(1, 2), (3).__mul__(4), int.__radd__(1, 2), int.__neg__(5), int.__add__(1, "x"))
print(float.__truediv__(1.0, 4.0), int.__lt__(1, 2), int.__eq__(2, 2), "ab".__contains__("a"))
print(set.__and__({1, 2}, {2, 3}), set.__or__({1}, {2}) == {1, 2}, slice.__eq__(slice(1), slice(1)))
print(str.__str__("q"), int.__str__(7), int.__repr__(3), list.__repr__([1]), object.__str__(p) == repr(p))
print(list.__len__([1, 2]), str.__len__("abc"), (5).__hash__() == hash(5), list.__getitem__([1, 2, 3], 1))
d = {}
dict.__setitem__(d, "k", 2)
dict.__delitem__(d, "k")
print(d, dict.__getitem__({"a": 1}, "a"), list(list.__iter__([4, 5])), len.__call__([1]))

# hasattr answers as the slot does.
print(hasattr(5, "__len__"), hasattr("a", "__len__"), hasattr([], "__iter__"), hasattr(5, "__iter__"))
print(hasattr(len, "__call__"), hasattr(5, "__call__"), hasattr({}, "__getitem__"))


class MyInt(int):
    def __add__(self, other):
        return int.__add__(self, other) * 10


class Doubling(list):
    def __getitem__(self, i):
        return list.__getitem__(self, i) * 2


print(MyInt(2) + 3, Doubling([1, 2])[1])


class Box:
    @property
    def value(self):
        return 42

    @value.setter
    def value(self, v):
        print("set", v)


prop = Box.__dict__["value"]
b = Box()
print(prop.__get__(b), prop.__get__(None, Box) is prop)
prop.__set__(b, 7)

# A self of another type is refused.
for call in (lambda: int.__add__("a", 1), lambda: list.__len__((1,)), lambda: int.__neg__()):
    try:
        call()
    except TypeError:
        print("TypeError")


# Through super() as well.
class Tagged(Exception):
    def __str__(self):
        return "[tag] " + super().__str__()


class Same:
    def __eq__(self, other):
        return super().__eq__(other)

    def __hash__(self):
        return super().__hash__()

    def __repr__(self):
        return "Same" + super().__repr__()[-1]


class Count(dict):
    def __setitem__(self, k, v):
        super().__setitem__(k, v * 2)


s = Same()
c = Count()
c["a"] = 2
print(str(Tagged("boom")), s == s, s == Same(), hash(s) == hash(s), repr(s), c)


# __new__ of a built-in type makes subclass instances with their native part, directly or through super().
class Even(int):
    def __new__(cls, v):
        return int.__new__(cls, v * 2)
class Odd(int):
    def __new__(cls, v):
        return super().__new__(cls, v * 2 + 1)
class Name(str):
    def __new__(cls, s):
        obj = str.__new__(cls, s.upper())
        obj.extra = 1
        return obj
e, o, n = Even(3), Odd(3), Name('ab')
print(e, o, e + 1, isinstance(e, int), n, n.extra, n + '!', type(e).__name__)
print(int.__new__(int, 5), tuple.__new__(tuple, [1, 2]))
class P:
    def __new__(cls):
        return super().__new__(cls)
print(type(P()).__name__)
try: int.__new__(str, 1)
except TypeError: print('TypeError')
