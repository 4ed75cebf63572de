# ascii, iter(callable, sentinel), pow with a negative exponent and a modulus, exit and quit, type.mro()
# and __mro__, attributes stored on functions, and the latin-1 and ascii codecs.
print(ascii("é"), ascii([1, "ü", "€", "\U0001f600"]), ascii("plain"), ascii(b"\xff"))

items = [1, 2, 3, 0, 5]
print(list(iter(items.pop, 3)), items)
calls = iter(lambda: calls_left.pop(), "stop")
calls_left = ["stop", "b", "a"]
print(list(calls), list(calls))
try:
    iter(5, 1)
except TypeError:
    print("TypeError")

print(pow(3, -1, 7), pow(3, -2, 7), pow(3, -1, -7), pow(5, -1, 1), pow(12345678901234567890, -1, 10**21 + 39))
for args in ((2, -1, 4), (0, -1, 5)):
    try:
        pow(*args)
    except ValueError:
        print("ValueError")

print(exit, repr(quit))
for leave, args in ((exit, (3,)), (quit, ())):
    try:
        leave(*args)
    except SystemExit as e:
        print("SystemExit", e.args)


class A:
    pass


class B(A):
    pass


class C:
    pass


class D(B, C):
    pass


print([k.__name__ for k in D.__mro__], [k.__name__ for k in D.mro()], [k.__name__ for k in bool.__mro__])
print([k.__name__ for k in KeyError.mro()], object.__mro__ == (object,))


def counted():
    counted.calls += 1
    return counted.calls


counted.calls = 0
counted()
print(counted(), counted.__dict__, hasattr(counted, "nope"))
del counted.calls
print(hasattr(counted, "calls"))


def traced(fn):
    def wrapper(*a):
        wrapper.n += 1
        return fn(*a)

    wrapper.n = 0
    wrapper.__name__ = fn.__name__
    return wrapper


@traced
def double(x):
    return x * 2


print(double(2), double(3), double.n, double.__name__)

print("é".encode("latin-1"), "a".encode("ascii"), "é€".encode("latin-1", "replace"), "é".encode("ascii", "ignore"))
print(b"\xe9\xff".decode("latin-1"), b"abc".decode("ascii"), b"a\xffb".decode("ascii", "replace"), bytes("é", "iso-8859-1"))
for call in (lambda: "€".encode("latin-1"), lambda: "é".encode("ascii"), lambda: b"\xff".decode("ascii"),
             lambda: b"\xff".decode()):
    try:
        call()
    except UnicodeError as e:
        print(type(e).__name__, isinstance(e, ValueError))
