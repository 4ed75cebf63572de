# Where this system's classes deliberately differ from CPython: names are searched depth first and
# left to right (no C3 linearisation, and __mro__ says so), and a native base's own printer serves str()
# before a Python __repr__ does.
class A:
    def who(self):
        return "A"


class B(A):
    pass


class C(A):
    def who(self):
        return "C"


class D(B, C):
    pass


print(D().who(), [k.__name__ for k in D.__mro__])


class L(list):
    def __repr__(self):
        return "L!"


print(L([1]), repr(L([1])))
