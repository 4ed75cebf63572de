# Containers that hold themselves print as CPython prints them, "[...]" and "{...}" where a container meets
# itself again; comparing two such containers ends in the recursion error instead of overrunning the stack.
from collections import OrderedDict, deque

a = [1]
a.append(a)
print(a, [a], (a,), "%s" % (a,), "{}".format(a), f"{a!r}")
d = {}
d["k"] = d
print(d, [d], d.keys(), d.items())
v = {}
view = v.values()
v[1] = view
print(view, v)
x = []
y = [x]
x.append(y)
print(x, y)
q = deque()
q.append(q)
print(q)
o = OrderedDict()
o["k"] = [o]
print(repr(o["k"][0]["k"]) == repr(o["k"]))  # (the wrapper's own text differs between versions)
print(a == a, a in a, a.count(a), a.index(a), d == d)
b = [1]
b.append(b)
try:
    print(a == b)
except RuntimeError:  # RecursionError in CPython is one
    print("recursion error")


class Bad:
    def __repr__(self):
        raise ValueError("no")


z = [1]
z.append(z)
z.append(Bad())
for value in (z, z[:2]):
    try:
        repr(value)
    except ValueError as e:
        print("ValueError", e)
print(repr(a), "after the failures")
