# Method calls through a three-level class hierarchy: inherited, overridden and super() methods.
# The driver rewrites the SCALE line (a percentage).
SCALE = 100  # percent of the full size


class Base:
    def __init__(self, v):
        self.v = v

    def get(self):
        return self.v

    def step(self, i):
        return (self.v + i) & 1023


class Middle(Base):
    def twice(self, i):
        return self.step(i) * 2


class Leaf(Middle):
    def step(self, i):
        return super().step(i) + 1


objs = [Base(3), Middle(5), Leaf(7)]
acc = 0
for i in range(1 + 100000 * SCALE // 100):
    o = objs[i % 3]
    acc += o.get() + o.step(i)
    if i & 1:
        acc += objs[2].twice(i) + objs[1].twice(i)
    acc &= 0xFFFFFF
print(acc)
