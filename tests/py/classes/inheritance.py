# Inheritance: method lookup through single and multiple bases (without diamonds), super() with zero
# and two arguments, class methods through super, and the __class__ cell of methods using super.
class Base:
    greeting = "base"

    def __init__(self, name):
        self.name = name
        self.log = ["Base.__init__"]

    def hello(self):
        return "hello from Base to " + self.name

    @classmethod
    def make(cls, name):
        return cls(name)


class Mixin:
    def mixed(self):
        return "mixed " + self.name

    def hello(self):
        return "Mixin hello"


class Child(Base):
    greeting = "child"

    def __init__(self, name):
        super().__init__(name)
        self.log.append("Child.__init__")

    def hello(self):
        return super().hello() + " via Child"


class Both(Child, Mixin):
    def hello(self):
        return super(Child, self).hello() + " skipping Child"


c = Child("c")
print(c.hello(), c.log, c.greeting, Base.greeting)
b = Both("b")
print(b.hello(), b.mixed(), b.log)
print(type(Child.make("m")).__name__, Child.make("m").log)
print(isinstance(b, Mixin), isinstance(b, Base), issubclass(Both, (int, Mixin)), isinstance(c, Mixin))
print(Both.__bases__ == (Child, Mixin), Child.__bases__ == (Base,))


class First(Mixin, Base):
    pass


print(First("f").hello())


class Counter:
    count = 0

    def __init__(self):
        Counter.count += 1
        self.id = Counter.count

    def who(self):
        return __class__.__name__


class SubCounter(Counter):
    def __init__(self):
        super().__init__()
        self.sub = True


s = SubCounter()
print(s.id, s.sub, Counter.count, s.who(), SubCounter.count)


class WithInitArgs:
    def __init__(self, a, b=2, *rest, **kw):
        self.vals = (a, b, rest, list(kw.items()))


w = WithInitArgs(1, 3, 4, 5, k=6)
print(w.vals, WithInitArgs(0).vals)
try:
    WithInitArgs()
except TypeError:
    print("TypeError: missing argument")


class Shape:
    def area(self):
        raise NotImplementedError

    def describe(self):
        return type(self).__name__ + " " + repr(self.area())


class Square(Shape):
    def __init__(self, s):
        self.s = s

    def area(self):
        return self.s * self.s


print(Square(3).describe())
try:
    Shape().describe()
except NotImplementedError:
    print("abstract")
