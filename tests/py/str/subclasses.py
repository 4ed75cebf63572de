# Python subclasses of str: own and inherited methods (which return plain str), the instance as the
# operand or argument of str operations, printing and f-strings, hashing and dict keys, and __new__
# through super() (with and without an __init__).
class Name(str):
    def shout(self):
        return self.upper() + "!"

    def initial(self):
        return self[0]


n = Name("hello")
print(n, n.shout(), n.initial(), len(n), n[1:3], n * 2, list(n)[:2], n.count("l"), n.find("l"), n.title())
print(type(n).__name__, type(n.upper()).__name__, type(n + "x").__name__, type(n[0]).__name__, isinstance(n, str))
print(n + "!", "!" + n, n + Name("?"), n == "hello", "hello" == n, n != "x", n < "z", "a" < n, n >= Name("hello"))
print("ell" in n, n in "say hello", Name("l") in n, n.startswith("he"), n.endswith(Name("lo")), n.split("l"))
print("-".join([n, Name("x"), "y"]), Name(",").join(["a", "b"]), "hello".find(Name("ll")), "hello".replace(n, "bye"),
      "x".center(5, Name("*")), n.partition(Name("l")), "%s/%r" % (n, n), "{0}/{0!r}".format(n))
print(f"{n}", f"{n!r}", f"{n:>8}|", f"{n.shout()}", repr(n), str(n), type(str(n)).__name__, sorted([Name("b"), "a"]))
print(hash(n) == hash("hello"), {n: 1}["hello"], {"hello": 2}[n], len({n, "hello"}), "abc".translate({97: Name("A")}))
print(Name(), Name(5), Name(b"x"), Name("z") * 0 == "", max(Name("a"), Name("b")), Name("x").encode())


class Stripped(str):
    def __new__(cls, value):
        return super().__new__(cls, value.strip())

    def __init__(self, value):
        self.original = value


class Lowered(str):
    def __new__(cls, value):
        instance = super().__new__(cls, value.lower())
        instance.tag = "low"
        return instance


s = Stripped("  padded  ")
low = Lowered("MiXeD")
print(repr(s), repr(s.original), len(s), s.upper(), repr(low), low.tag, low == "mixed", type(low).__name__)
print(str.__new__(str, 12), type(str.__new__(Lowered, "Q")).__name__)
try:
    str.__new__(int, "x")
except TypeError:
    print("TypeError: not a subtype of str")


class Counted(str):
    count = 0

    def __init__(self, value):
        Counted.count += 1


c = Counted("abc")
Counted("def")
print(c, Counted.count, c.upper(), c + c)
