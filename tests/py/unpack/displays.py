# Unpacking in list, tuple, set and dict displays, in bare tuples and in return; items are evaluated
# left to right. (Sets and dicts are printed sorted: the board's dicts keep no insertion order.)
a = [1, 2]
b = (3,)
s = {5}
d = {"x": 1}
print([*a, 4], [0, *a, *b, 9], [*range(3)], [*"ab", *[]], [*a])
print((1, *b), (*a,), (*a, *b, *a))
print(sorted({*s, 6}), sorted({*a}), sorted({*a, *"q", 7}))
print(sorted({**d, "k": 1}.items()), {"x": 0, **d}, sorted({**d, **{"y": 2}}.items()), {1: 2, **{}})
print({**{1: "a"}, 1: "b"}, {1: "b", **{1: "a"}})
t = 1, *a
x, *y = *a, *b
print(t, x, y)


def f():
    return *a, 3


print(f())

order = []


def item(v):
    order.append(v)
    return [v]


print([*item(1), item(2)[0], *item(3)], (*item(4), *item(5)), order)


class Mapping:
    def keys(self):
        return ["q", "r"]

    def __getitem__(self, k):
        return k * 2


print(sorted({**Mapping()}.items()))
for bad in ("[*5]", "(*None,)", "{*1}", "{**[1]}", "{**1}"):
    try:
        eval(bad)
    except (TypeError, ValueError) as e:
        print(bad, type(e).__name__)
for src in ("[*a for a in b]", "{**d for d in e}", "{1: 2, *a}", "{*a, 1: 2}", "print(*)"):
    try:
        compile(src, "<s>", "eval")
    except SyntaxError:
        print(src, "SyntaxError")
