# math over single-precision floats: values shown to 4 decimals (what both float widths agree on), the
# domain and range errors, the int-returning functions and the exact integer functions on big ints.
import math


def show(x):
    if isinstance(x, float):
        return "%.4f" % x
    return repr(x)


cases = [
    ("sqrt", (2,)), ("pow", (2, 0.5)), ("pow", (-8, 3)), ("exp", (1.5,)), ("exp2", (3,)), ("expm1", (0.001,)),
    ("log", (8,)), ("log", (8, 2)), ("log", (100, 10)), ("log2", (1024,)), ("log10", (0.001,)), ("log1p", (0.5,)),
    ("sin", (1,)), ("cos", (1,)), ("tan", (0.5,)), ("asin", (0.5,)), ("acos", (-0.5,)), ("atan", (2,)),
    ("atan2", (1, -1)), ("sinh", (1,)), ("cosh", (1,)), ("tanh", (0.5,)), ("asinh", (1,)), ("acosh", (2,)),
    ("atanh", (0.5,)), ("hypot", (3, 4)), ("hypot", (1, 2, 2)), ("hypot", ()), ("dist", ((0, 0), (3, 4))),
    ("fabs", (-3,)), ("fmod", (7.5, 2)), ("fmod", (-7.5, 2)), ("remainder", (7, 2)), ("copysign", (3, -0.0)),
    ("degrees", (3.14159,)), ("radians", (180,)), ("erf", (0.5,)), ("erfc", (0.5,)), ("gamma", (4.5,)),
    ("lgamma", (10,)), ("cbrt", (27,)), ("fsum", ([0.1] * 10,)), ("prod", ([1, 2, 3, 4],)),
]
for name, args in cases:
    print(name, args, show(getattr(math, name)(*args)))

print("modf", [show(x) for x in math.modf(-3.25)], [show(x) for x in math.modf(math.inf)])
print("frexp", math.frexp(8.0), math.frexp(0.0), math.frexp(-0.75), "ldexp", math.ldexp(0.75, 4))
print("constants", show(math.pi), show(math.e), show(math.tau), math.inf, -math.inf, math.isnan(math.nan))
print("classify", math.isfinite(1e30), math.isinf(-math.inf), math.isnan(0.0))
print("isclose", math.isclose(1.0, 1.0 + 1e-12), math.isclose(1, 1.1), math.isclose(1, 1.1, rel_tol=0.2),
      math.isclose(0, 1e-3, abs_tol=0.01), math.isclose(math.inf, math.inf), math.isclose(math.inf, 1e38))

# floor, ceil and trunc give ints, and leave ints (even big ones) exact.
for x in (2.5, -2.5, 7, True, 10 ** 30, -0.5):
    print("round", x, math.floor(x), math.ceil(x), math.trunc(x), type(math.floor(x)).__name__)

# Exact integer functions, on small and big ints.
print(math.factorial(0), math.factorial(12), math.factorial(30))
print(math.gcd(), math.gcd(0, 0), math.gcd(-12, 18), math.gcd(2 ** 100, 6 ** 50), math.gcd(7, 2 ** 64 + 1))
print(math.lcm(), math.lcm(0, 5), math.lcm(-4, 6), math.lcm(2 ** 40, 3 ** 20))
print([math.isqrt(n) for n in (0, 1, 3, 4, 15, 16, 2 ** 30 - 1, 2 ** 30, 10 ** 30, 10 ** 30 - 1)])
print(math.comb(10, 3), math.comb(10, 0), math.comb(3, 5), math.comb(100, 50), math.comb(True, 1))
print(math.perm(5), math.perm(5, 2), math.perm(5, 0), math.perm(2, 3), math.perm(30, 20))
print(show(math.log(10 ** 100)), show(math.log(2 ** 200, 2)), show(math.log10(10 ** 20)))

# Errors: the exception type and, where CPython's message is the same, the message.
errors = [
    ("sqrt", (-1,)), ("log", (0,)), ("log", (-1,)), ("log", (-(10 ** 100),)), ("log", (2, 1)), ("log2", (0,)),
    ("asin", (2,)), ("acos", (-1.5,)), ("acosh", (0.5,)), ("atanh", (1,)), ("log1p", (-1,)),
    ("exp", (1000,)), ("exp2", (2000,)), ("cosh", (1000,)), ("pow", (0, -1)), ("pow", (-8, 0.5)),
    ("pow", (10, 400)), ("fmod", (1, 0)), ("fmod", (math.inf, 1)), ("sin", (math.inf,)), ("gamma", (0,)),
    ("gamma", (-2,)), ("lgamma", (-1,)), ("ldexp", (1.0, 2000)),
    ("floor", (math.inf,)), ("ceil", (math.nan,)), ("factorial", (-1,)), ("factorial", (2.0,)),
    ("gcd", (1.5, 2)), ("isqrt", (-1,)), ("comb", (-1, 2)), ("perm", (5, -1)), ("sqrt", ("x",)),
    ("dist", ((1, 2), (1,))), ("isclose", (1, 2)),
]
for name, args in errors:
    try:
        r = getattr(math, name)(*args)
        print(name, args, "no error", r)
    except (ValueError, OverflowError, ZeroDivisionError, TypeError) as e:
        same_text = str(e) in ("math domain error", "math range error")
        print(name, args, type(e).__name__, e if same_text else "")
try:
    math.isclose(1, 2, rel_tol=-1)
except ValueError as e:
    print("isclose", e)
# NaN goes through the float functions without raising.
print(math.isnan(math.sqrt(math.nan)), math.isnan(math.log(math.nan)), math.isnan(math.pow(math.nan, 1)),
      math.pow(math.nan, 0), math.pow(1, math.nan), math.isnan(math.fmod(math.nan, 1)))
