# Operators, comparisons, displays, comprehensions, subscripts, conditional expressions, walrus.
a = b = c = 1
x = a + b * c - a // b % c ** 2 / 3
y = a << 1 | b >> 2 & c ^ ~a
z = -a + (+b)
cmp = a < b <= c != a == b > c >= a
mem = a in [1] and b not in (2,) or c is None or a is not b
t = ()
t1 = (a,)
t2 = (a, b)
l = [a, b, t2]
s = {a, b}
d = {a: b, c: a}
e = {}
lc = [i * j for i in range(3) if i for j in range(i)]
dc = {i: i * 2 for i in range(3)}
sc = {i for i in range(3)}
ge = sum(i for i in range(3))
sl = l[1:2], l[::2], l[1:], l[:], l[::], l[1:2:3], l[a, b]
cond = a if b else c
lam = lambda: (yield)
nested = [[j for j in range(i)] for i in range(3)]
walrus = [w := 1, w]
flt = 1.5e3
strs = "abc" "def"
byt = b"\x00"
ell = ...
not_x = not a
big = 12345678901234567890 * 2 ** 70
