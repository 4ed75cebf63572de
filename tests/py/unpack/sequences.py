# Unpacking: tuples, lists, strings, generators, starred targets, nested targets, swaps and errors.
a, b = 1, 2
a, b = b, a
print(a, b)
x, y, z = "xyz"
print(x, y, z)
first, *rest = [1, 2, 3, 4]
print(first, rest)
*init, last = (1, 2, 3)
print(init, last)
p, *mid, q = range(6)
print(p, mid, q)
(m, n), o = [(1, 2), 3]
print(m, n, o)
u, v = (c * 2 for c in "ab")
print(u, v)
for i, (j, k) in [(1, (2, 3)), (4, (5, 6))]:
    print(i + j + k)

def attempt(seq, kind):
    try:
        if kind == 0:
            a, b = seq
            return (a, b)
        a, *b, c = seq
        return (a, b, c)
    except ValueError:
        return "ValueError"
    except TypeError:
        return "TypeError"

print(attempt([1, 2, 3], 0), attempt([1], 0), attempt((1,), 1), attempt(5, 0), attempt("ab", 1))
print(attempt(iter([1, 2, 3]), 0), attempt(iter([1, 2, 3, 4, 5]), 1))
d = {"k": 1}
(key, value), = d.items()
print(key, value)
