# Properties with getter, setter and deleter, read-only properties, descriptor objects with
# __get__/__set__/__delete__ and __set_name__, __getattr__ as the last resort, and __setattr__ hooks.
class Temperature:
    def __init__(self):
        self._c = 0

    @property
    def celsius(self):
        return self._c

    @celsius.setter
    def celsius(self, value):
        if value < -273:
            raise ValueError("too cold")
        self._c = value

    @celsius.deleter
    def celsius(self):
        print("deleting")
        self._c = None

    fahrenheit = property(lambda self: self._c * 9 // 5 + 32)


t = Temperature()
t.celsius = 100
print(t.celsius, t.fahrenheit)
try:
    t.celsius = -300
except ValueError as e:
    print("ValueError", e)
try:
    t.fahrenheit = 5
except AttributeError:
    print("read-only")
del t.celsius
print(t.celsius)
print(type(Temperature.celsius).__name__)


class Typed:
    named = []

    def __set_name__(self, owner, name):
        Typed.named.append(owner.__name__ + "." + name)
        self.name = "_" + name

    def __get__(self, obj, objtype=None):
        if obj is None:
            return self
        return getattr_(obj, self.name)

    def __set__(self, obj, value):
        if not isinstance(value, int):
            raise TypeError("need int")
        obj.__dict__  # readable
        setattr_(obj, self.name, value)

    def __delete__(self, obj):
        print("delete", self.name)


def getattr_(obj, name):
    return obj.store[name]


def setattr_(obj, name, value):
    obj.store[name] = value


class Record:
    a = Typed()
    b = Typed()

    def __init__(self):
        self.store = {}


r = Record()
r.a = 1
r.b = 2
print(r.a, r.b, r.store["_a"], len(r.store))
print(len(Typed.named), "Record.a" in Typed.named, "Record.b" in Typed.named)
try:
    r.a = "x"
except TypeError as e:
    print("TypeError", e)
del r.a


class Lazy:
    def __init__(self):
        self.real = 1

    def __getattr__(self, name):
        return "computed " + name


z = Lazy()
print(z.real, z.other)


class Logged:
    def __setattr__(self, name, value):
        print("set", name, value)
        super().__setattr__(name, value)

    def __delattr__(self, name):
        print("del", name)
        super().__delattr__(name)


g = Logged()
g.x = 5
print(g.x)
del g.x
try:
    g.x
except AttributeError:
    print("gone")


class Base:
    pass


class Sub(Base):
    pass


Base.late = 1
print(Sub().late)


class Outer:
    # A descriptor class defined inside the owner: the class itself is no descriptor.
    class Inner:
        def __set_name__(self, owner, name):
            print("Inner named", name)

        def __get__(self, obj, objtype=None):
            return "inner value"

    field = Inner()


o = Outer()
print(o.field, o.Inner.__name__, Outer.Inner.__name__)
