# Definitions: defaults, keyword-only parameters, *args/**kwargs, closures, decorators, lambdas.
def f(a, b=1, *args, c, d=2, **kwargs):
    return a, b, args, c, d, kwargs


def g(*, k=1):
    return k


def outer():
    x = 1

    def inner():
        nonlocal x
        x += 1
        return x

    def reader():
        return x

    return inner, reader


counter = 0


def bump():
    global counter
    counter += 1


def deco(fn):
    return fn


def deco_args(*a, **k):
    return deco


@deco
@deco_args(1, key=2)
def decorated():
    return [lambda: 1, lambda y, z=2, *w, **v: (y, z, w, v)]


def gen(n):
    for i in range(n):
        yield i
    yield from range(3)
    x = yield
    return x


def calls(f, a, k):
    f(*a, **k)
    f(1, *a, 2, *a, k=3, **k)
    f(x for x in a)
    f((y := 5), y)
    a.method(1, *a)
    return f(a)[0].b(c=1).d


def f_strings(name, width):
    return f"{name!r:>{width}} and {{braces}} {width + 1}"
