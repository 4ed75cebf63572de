# Sorting by the keys programs use most (ints, strings, tuples of them) orders exactly as the < operator
# does, stably in both directions, and other key types still go through their own comparison.
words = ["pear", "apple", "Äpfel", "apple", "zebra", "", "a", "ab", "é", "e", "apples", "€uro"]
words += ["w%d" % (i * 7 % 13) for i in range(20)]
print(sorted(words))
print(sorted(words, reverse=True))

# Tuples: the first unequal items decide, a prefix comes first, items may mix ints, floats and strings.
pairs = [(w[:1], len(w), i) for i, w in enumerate(words)]
print(sorted(pairs) == sorted(pairs, key=lambda t: (t[0], t[1], t[2])))
print(sorted(pairs, key=lambda t: (t[0], -t[1]))[:8])
mixed = [(1, 2.5), (1, 2), (1,), (0, "z"), (1, 2, 0), (), (1.0, 1), (True, 3), (0.5,)]
print(sorted(mixed))
print(sorted(mixed, reverse=True))
nested = [((2, "b"), 1), ((1, "z"), 2), ((2, "a"), 3), ((1, "z"), 0), ((1,), 9)]
print(sorted(nested), sorted(nested, key=lambda t: t[0]))

# Equal keys keep their order, forward and reversed.
recs = [(k % 3, "r%d" % k) for k in range(12)]
print(sorted(recs, key=lambda r: r[0]))
print(sorted(recs, key=lambda r: (r[0],), reverse=True))
print(sorted(recs, key=lambda r: str(r[0]), reverse=True))

# NaN in a tuple compares by ==, as the operator does; subclasses keep their own ordering.
nan = float("nan")
print(sorted([(2, nan), (1, 0), (2, 1)], key=lambda t: t[0]))


class Backwards(str):
    def __lt__(self, other):
        return str.__gt__(self, other)


class Tagged(tuple):
    def __lt__(self, other):
        return self[1] < other[1]


print(sorted([Backwards("a"), Backwards("c"), Backwards("b")]))
print(sorted([Tagged((1, "b")), Tagged((0, "c")), Tagged((2, "a"))]))

# Keys that cannot be ordered still raise, and leave the list as it was.
data = [3, 1, 2]
for bad in ([(1, "a"), (1, 2)], ["a", 1]):
    try:
        sorted(bad)
    except TypeError:
        print("TypeError", bad)
try:
    data.sort(key=lambda v: (v, "x") if v != 2 else (v, None))
    print(data)
except TypeError:
    print("TypeError", data)
