# range, enumerate, zip, map, filter and reversed as CPython defines them.
r = range(2, 20, 3)
print(list(r), len(r), r[0], r[-1], r[1:4], r[::-1], r[10:])
print(list(range(10, -10, -4)), len(range(10, -10, -4)), list(range(5)[::-2]))
print(5 in r, 6 in r, 20 in r, 2.0 in r, -1 in range(0, -5, -1))
print(range(0) == range(3, 3), range(1, 4, 10) == range(1, 2), range(3) == range(0, 3, 1))
print(r.start, r.stop, r.step, bool(range(0)), bool(range(1)))
try:
    range(1, 2, 0)
except ValueError:
    print("zero step: ValueError")
try:
    r[100]
except IndexError:
    print("index: IndexError")

print(list(enumerate("abc", 1)), list(enumerate([], 5)), list(enumerate(iterable=[1], start=-2)))
print(list(zip("ab", [1, 2, 3], (True, False))), list(zip()), list(zip(range(3))))
print(list(map(lambda a, b: a * b, [1, 2, 3], [4, 5])), list(map(str, range(3))))
print(list(filter(None, [0, 1, "", "x", [], [0]])), list(filter(lambda v: v > 1, range(5))))
print(list(reversed([1, 2, 3])), list(reversed(range(1, 7, 2))), list(reversed("xyz")))

it = zip([1, 2], [3, 4])
print(next(it), list(it), list(it))
m = map(abs, [-1, -2])
print(iter(m) is m, next(m), next(m), next(m, "end"))


class Backwards:
    def __reversed__(self):
        return iter([3, 2, 1])


print(list(reversed(Backwards())))
try:
    reversed({1, 2})
except TypeError:
    print("set: TypeError")
