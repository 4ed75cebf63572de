# Keyword arguments of native functions: values by position or by name, defaults, keyword-only options,
# and the refusals (an unknown name, a name given twice, a keyword-only option given by position).
import collections
import math


def attempt(label, f):
    try:
        print(label, f())
    except TypeError as e:
        print(label, "TypeError", e)


attempt("split", lambda: "a b c".split(maxsplit=1))
attempt("rsplit", lambda: "a-b-c".rsplit("-", maxsplit=1))
attempt("splitlines", lambda: "x\ny\n".splitlines(keepends=True))
attempt("encode", lambda: "h\xe9".encode(encoding="ascii", errors="replace"))
attempt("to_bytes", lambda: (5).to_bytes(byteorder="little", length=2))
attempt("from_bytes", lambda: int.from_bytes(b"\x01\x02", byteorder="little"))
attempt("enumerate", lambda: list(enumerate("ab", start=5)))
attempt("deque", lambda: list(collections.deque(iterable=[1, 2, 3], maxlen=2)))
attempt("sort", lambda: sorted([3, 1, 2], key=lambda v: -v, reverse=True))
attempt("isclose", lambda: math.isclose(1.0, 1.05, abs_tol=0.1))
attempt("prod", lambda: math.prod([2, 3], start=4))
attempt("property", lambda: type(property(fget=len, doc="d")).__name__)

attempt("unknown", lambda: "a b".split(sepp=" "))
attempt("twice", lambda: "a b".split(" ", sep=" "))
attempt("twice", lambda: list(enumerate("ab", 1, start=2)))
attempt("twice", lambda: property(len, fget=len))
attempt("extra", lambda: (5).to_bytes(1, "big", False))
attempt("required", lambda: int.from_bytes(byteorder="big"))
attempt("unknown", lambda: math.isclose(1, 1, tol=1))
attempt("unknown", lambda: collections.deque([], size=1))
attempt("unknown", lambda: collections.namedtuple("P", "x y", verbose=True))
# The same keyword twice (one spelled out, one spread from a dict) is refused, not half taken.
attempt("repeat", lambda: print(1, end="", **{"end": "!"}))
