# Item access on lists and tuples by small ints (positive, negative, out of range), stores and deletes,
# bools as indexes, a list subclass, and a class whose __getitem__/__setitem__ must still be called.
l = [10, 20, 30]
t = (1, 2, 3)
print(l[0], l[-1], l[-3], t[1], t[-2], l[True], t[False])
for seq in (l, t):
    for i in (3, -4):
        try:
            seq[i]
        except IndexError as e:
            print("IndexError", type(seq).__name__, i)
l[0] = 11
l[-1] = 33
print(l)
for i in (3, -4):
    try:
        l[i] = 0
    except IndexError:
        print("IndexError on store", i)
try:
    t[0] = 5
except TypeError:
    print("TypeError on tuple store")
del l[0]
del l[-1]
print(l)
try:
    del l[5]
except IndexError:
    print("IndexError on delete")


class Logged:
    def __init__(self, items):
        self.items = items

    def __getitem__(self, i):
        print("get", i)
        return self.items[i]

    def __setitem__(self, i, v):
        print("set", i, v)
        self.items[i] = v


class Sub(list):
    pass


g = Logged([1, 2])
g[0] = g[1]
s = Sub([5, 6])
s[0] = s[-1]
print(g.items, s, type(s).__name__)
