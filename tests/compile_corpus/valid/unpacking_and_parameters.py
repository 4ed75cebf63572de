a, b, d = [1], (2,), {"k": 1}
x = [*a, 4, *b], (1, *b), {*a, *b}, {**d, "k": 2, **d}, *a, 5


def f(p, q=1, /, r=2, *rest, s, **kw):
    return *rest, p


g = lambda u, /, v=1: (u, v)


class Meta(type):
    pass


class C(metaclass=Meta):
    pass


class D(C, flag=True):
    def __init_subclass__(cls, **kw):
        pass
