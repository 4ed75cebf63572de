# Method calls on instances see every change to the classes they come from, however often the same call
# ran before: class attributes set and deleted on the class or a base, instance attributes that shadow a
# method, and classes made again and again in one place (each may reuse a dead one's memory).
import gc


class A:
    def m(self):
        return "A.m"

    def n(self):
        return "A.n"


class B(A):
    pass


class C(B):
    def m(self):
        return "C.m"


c, b = C(), B()
seen = []
for step in range(7):
    seen.append((c.m(), c.n(), b.m()))
    if step == 1:
        A.n = lambda self: "new A.n"
    elif step == 2:
        c.m = lambda: "instance m"
    elif step == 3:
        del c.m
        del C.m
    elif step == 4:
        B.m = lambda self: "B.m"
    elif step == 5:
        setattr(A, "n", staticmethod(lambda: "static n"))
for row in seen:
    print(row)

for i in range(6):
    class Fresh:
        def value(self, i=i):
            return i * 10
    print(Fresh().value(), end=" ")
    del Fresh
    gc.collect()
print()


# Closures as methods, and methods of two classes with the same name alternating at one call site.
def make_method(tag):
    def method(self, x):
        return (tag, x)
    return method


class P:
    get = make_method("P")


class Q:
    get = make_method("Q")


print([obj.get(k) for k, obj in enumerate([P(), Q(), P(), Q()])])


# A class with a property: its methods are looked up as any other's, and a property put in a method's
# place is run from then on.
class WithProperty:
    @property
    def size(self):
        return 3

    def m(self):
        return "method"


w = WithProperty()
print([w.m() for _ in range(3)], w.size)
WithProperty.m = property(lambda self: lambda: "from a property")
print(w.m(), w.size)
