# only a comment

   
# another

x = 1

x = 1
x = 1;

x = 1; y = 2; z = x + y

a = b = c = 1

a, b = b, a

*a, b = c

*a, = b

x = *a, b

x += 1, 2

x: int
x.y: int = 1
(a): int = 1

x = [1, 2, 3][1:2]
y = a[::2]
z = a[1:2:3, ::]
w = a[:, 1]

x = {}
y = {1}
z = {1: 2, 3: 4}
w = {x for x in y}
v = {k: v for k, v in d.items()}

x = [x for x in y if a if b]
y = [x for x in y for z in x]
z = (x for x in y)

x = a if b else c if d else e

x = a if b else lambda: c

x = not not a
y = a < b > c <= d >= e == f != g
z = a in b and c not in d or e is f and g is not h

x = -a + +b - ~c * d / e // f % g ** h @ i

x = a | b ^ c & d << e >> f

x = 0xFF + 0o17 + 0b101 + 1_000 + 00 + 0
y = 1e-5 + .5 + 5. + 1.5e+3 + 1_0.0_1

x = 'a' 'b' "c" '''d
e''' b'\x00' r'\d' rb'x' br'y' u'z'

s = 'line \
 continued'
t = """
triple
"""

x = f'{a}' f'{b!r:>10}' f'{c=}' f'{{}}' f'{d["k"]}'

x = 1 + \
    2

x = (1 +
     2)
y = [
  1,
  2,
]

x = ...
y = a[...]

print(1, 2, end='', sep=' ')
print(*a, *b, **c)
print(a, b,)
f(x for x in y)

print(x := 1)
if (n := len(a)) > 10: pass
while chunk := f(): pass

if x := 1:
    pass
