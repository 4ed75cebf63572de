# Classes: attributes of classes and instances, methods, class and static methods, __init__ and
# __new__, printing, and the errors of attribute access and instance creation.
class Point:
    dims = 2

    def __init__(self, x, y=0):
        self.x = x
        self.y = y

    def norm1(self):
        return self.x + self.y

    @classmethod
    def origin(cls):
        return cls(0, 0)

    @staticmethod
    def scale(v, k):
        return v * k

    def __repr__(self):
        return "Point(" + repr(self.x) + ", " + repr(self.y) + ")"


p = Point(3, y=4)
print(p.x, p.y, p.dims, Point.dims, p.norm1())
print(Point.origin(), p.origin(), Point.scale(3, 2), p.scale(2, 5))
print(p, repr(p), [p])
Point.dims = 3
print(p.dims)
p.dims = 5
print(p.dims, Point.dims)
del p.dims
print(p.dims)
print(type(p) is Point, type(Point) is type, p.__class__ is Point)
print(Point.__name__, Point.__bases__ == (object,))


class Empty:
    pass


e = Empty()
e.a = 1
print(e.a, e.__dict__)
try:
    e.b
except AttributeError as err:
    print("AttributeError", err)
try:
    del e.b
except AttributeError:
    print("AttributeError on delete")
print(repr(e) == str(e))


class Returns:
    def __init__(self):
        return 1


try:
    Returns()
except TypeError:
    print("TypeError from __init__")


class Other:
    pass


class Maker:
    def __new__(cls, make_other):
        if make_other:
            return Other()
        return super().__new__(cls)

    def __init__(self, make_other):
        print("init", make_other)


print(type(Maker(False)).__name__)
print(type(Maker(True)).__name__)

Dyn = type("Dyn", (Point,), {"z": 9})
d = Dyn(1, 2)
print(d, d.z, isinstance(d, Point), issubclass(Dyn, Point), issubclass(Point, Dyn))
print(type(5) is int, isinstance(5, object), issubclass(Dyn, object))
try:
    type("A", [], {})
except TypeError:
    print("TypeError for bases list")
try:
    issubclass(1, int)
except TypeError as err:
    print("TypeError", err)
