# str.translate with every kind of table and mapped value, str.maketrans in its three forms, format_map
# over dicts and over any object with __getitem__, casefold, isprintable and isidentifier.
table = str.maketrans("abc", "xyz")
print(sorted(table.items()), "aabbcc-d".translate(table), "".translate(table))
table = str.maketrans("ab", "AB", "cd")
print(sorted(table.items()), "abcdef".translate(table))
table = str.maketrans({"a": "ALPHA", "b": None, ord("c"): 99, "é": "e"})
print(sorted(table.items()), "abcé!".translate(table), "x".maketrans("q", "r") == {113: 114})
print("hello".translate({ord("l"): None}), "hello".translate({104: "j", 111: 0x1F600}), "abc".translate({}))


class Rot13:
    def __getitem__(self, code):
        if 97 <= code <= 122:
            return (code - 97 + 13) % 26 + 97
        raise LookupError(code)


class Sequence:
    def __getitem__(self, code):
        if code < 100:
            return chr(code).upper()
        raise IndexError(code)


print("hello, world".translate(Rot13()), "héllo".translate(Sequence()), "abc".translate(["A", "B"] * 50))
for table in ({97: 1.5}, {97: -1}, {97: 0x110000}):
    try:
        "a".translate(table)
    except (TypeError, ValueError) as e:
        print(type(e).__name__)


class Failing:
    def __getitem__(self, code):
        raise ZeroDivisionError


try:
    "a".translate(Failing())
except ZeroDivisionError:
    print("other exceptions propagate")
for args in (("ab", "c"), ("ab",), ({"ab": 1},), ({1.5: 1},), (1, 2)):
    try:
        str.maketrans(*args)
    except (TypeError, ValueError) as e:
        print("maketrans", type(e).__name__)

print("{name} is {age}".format_map({"name": "Ann", "age": 7}), "{0[1]}".format("xy"), "{a[0]}".format_map({"a": "pq"}))


class Defaulting(dict):
    def __getitem__(self, key):
        return dict.get(self, key, "<" + key + ">")


class Upper:
    def __getitem__(self, key):
        return key.upper()


print("{x}-{y}".format_map(Defaulting(x=1)), "{hi} {there!r:>8}".format_map(Upper()), "plain".format_map({}))
for op in (lambda: "{missing}".format_map({}), lambda: "{x}".format_map(5), lambda: "x".format_map(),
           lambda: "{}".format_map({}), lambda: "{0}".format_map({"0": 1})):
    try:
        op()
    except (KeyError, TypeError, ValueError) as e:
        print("format_map", type(e).__name__)

print("HeLLo".casefold(), "ABC".casefold() == "abc".casefold(), "".casefold())
for s in ("abc 123", "", "tab\there", "new\nline", "\x7f", "caf\u00e9", "nbsp\u00a0", "\u200b", "\x85", "😀",
          "\u2028", "\u3000"):
    print([hex(ord(c)) for c in s[-1:]], s.isprintable())
for s in ("abc", "_x1", "1x", "", "a b", "a-b", "ñandú", "class", "__init__"):
    print(repr(s), s.isidentifier())
