# collections.namedtuple: the ways to name fields, construction by position and keyword with defaults,
# tuple behaviour (indexing, unpacking, equality with tuples, hashing, dict keys), _fields, _asdict,
# _replace, _make, a Python subclass with its own methods, rename, and the errors.
from collections import namedtuple, OrderedDict

Point = namedtuple("Point", "x y")
Point3 = namedtuple("Point3", "x, y,z")
Pair = namedtuple("Pair", ["left", "right"])
Single = namedtuple("Single", ("only",))
Empty = namedtuple("Empty", "")
p = Point(1, y=2)
print(p, Point3(1, 2, 3), Pair("a", "b"), Single(0), Empty(), Point(y=4, x=3))
print(p.x, p.y, p[0], p[-1], p[:1], len(p), list(p), p + (3,), p * 2, 2 in p, p.count(1), p.index(2))
x, y = p
a, *rest = Point3(7, 8, 9)
print(x, y, a, rest, p == (1, 2), (1, 2) == p, p != (1, 3), p == Point(1, 2), p < Point(1, 3), p > (0, 5))
print(hash(p) == hash((1, 2)), {p: "p"}[(1, 2)], {(1, 2): "t"}[p], isinstance(p, tuple), type(p).__name__)
print(Point._fields, Pair._fields, Empty._fields, p._fields, sorted(p._asdict().items()), p._asdict()["y"])
print(p._replace(x=10), p._replace(), p, Point._make([5, 6]), Point._make(iter("ab")))
print(Point.__name__, type(Point) is type, repr(Point(x="s", y=[1]))) 

D = namedtuple("D", "a b c", defaults=[20, 30])
print(D(1), D(1, 2), D(1, c=3), D._field_defaults == {"b": 20, "c": 30}, namedtuple("N", "a", defaults=None)(1))
R = namedtuple("R", ["ok", "def", "_x", "ok", "2"], rename=True)
print(R._fields, R(1, 2, 3, 4, 5))


class Vec(Point):
    def norm2(self):
        return self.x * self.x + self.y * self.y

    def scaled(self, k):
        return Vec(self.x * k, self.y * k)


v = Vec(3, 4)
w = v.scaled(2)
print(v.norm2(), w.x, w.y, w.norm2(), v[1], len(v), v == (3, 4), isinstance(v, Point), tuple(w), v._fields)

errors = [
    lambda: Point(1), lambda: Point(1, 2, 3), lambda: Point(1, x=2), lambda: Point(1, z=2),
    lambda: p._replace(z=1), lambda: namedtuple("Bad", "a a"), lambda: namedtuple("Bad", "a _b"),
    lambda: namedtuple("Bad", "a class"), lambda: namedtuple("Bad", "a 1b"), lambda: namedtuple("bad name", "a"),
    lambda: namedtuple("Bad", [1]), lambda: namedtuple("Bad", "a", defaults=[1, 2]), lambda: p.__setattr__("x", 5),
]
for op in errors:
    try:
        op()
        print("no error")
    except (TypeError, ValueError, AttributeError) as e:
        print(type(e).__name__)
try:
    p.x = 5
except AttributeError:
    print("AttributeError: fields are read-only")
try:
    p[0] = 5
except TypeError:
    print("TypeError: no item assignment")

# OrderedDict is there too, keeping insertion order.
od = OrderedDict()
od["z"] = 1
od["a"] = 2
od.move_to_end("z")
print(list(od.items()), OrderedDict(b=1) == OrderedDict(b=1), isinstance(od, dict))
