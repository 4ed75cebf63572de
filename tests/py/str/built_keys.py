# Strings built at run time (concatenation, += on a growing string, str() of ints) must hash and compare
# like literals: as dict keys, in sets, against interned names, and by identity of an unchanged operand.
d = {"abc": 1, "w12-3": 2, "__init__": 3, "": 4}
parts = [("a", "bc"), ("ab", "c"), ("", "abc"), ("abc", ""), ("w" + str(12), "-" + str(3)),
         ("__in", "it__"), ("", "")]
for left, right in parts:
    key = left + right
    print(repr(key), d.get(key), key in d, hash(key) == hash(left + right))

grown = ""
seen = set()
for i in range(300):
    grown += chr(33 + i % 90)
    seen.add(grown[-5:])
    if hash(grown) != hash(grown[:]) or grown != "".join(grown):
        print("hash or text differs at", i)
print(len(grown), len(seen), grown[:20], grown[-20:])

s = "unchanged"
print(("" + s) is s, (s + "") is s)
nums = [str(n) for n in (0, 7, -7, 10, 1073741823, -1073741824, 2**31, -(2**40))]
print(nums, [int(t) for t in nums] == [0, 7, -7, 10, 1073741823, -1073741824, 2**31, -(2**40)])
print({str(n): n for n in range(12)}["11"], getattr(d, "ge" + "t")("abc"))

# Character counts of mixed UTF-8 text across every length around the 4-byte steps of the counter.
mixed = "a\u00e9\u20ac\U0001f600" * 4
print([len(mixed[:n]) for n in range(17)], [len(mixed[n:]) for n in range(17)], len("\u00e9" * 13 + "z"))
