# Object-oriented code: classes with inheritance, super(), properties, methods and attribute updates.
# The driver rewrites the SCALE line (a percentage).
SCALE = 100  # percent of the full size


class Shape:
    def __init__(self, w, h):
        self.w = w
        self.h = h

    def area(self):
        return self.w * self.h

    def grow(self, d):
        self.w += d
        self.h += d


class Square(Shape):
    def __init__(self, s):
        super().__init__(s, s)

    @property
    def side(self):
        return self.w

    def area(self):
        return super().area() + 1


class Counter:
    def __init__(self):
        self.n = 0

    def add(self, shape):
        self.n = (self.n + shape.area()) % 99991
        return self


c = Counter()
for i in range(1 + 200000 * SCALE // 100):
    s = Square(i & 31) if i & 1 else Shape(i & 15, 7)
    s.grow(1)
    c.add(s).add(s)
    if isinstance(s, Square):
        c.n += s.side
print(c.n)
