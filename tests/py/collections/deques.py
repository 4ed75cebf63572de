# collections.deque: both ends, maxlen dropping from the far end, indexing (also across the ring's wrap),
# rotation, the other methods, iteration that notices mutation, and the errors.
from collections import deque

d = deque()
for i in range(6):
    d.append(i)
    d.appendleft(-i)
print(d, len(d), d[0], d[-1], d[5], d[-6], d.maxlen)
print(d.pop(), d.popleft(), d.pop(), d.popleft(), d)
d.extend([7, 8])
d.extendleft("ab")
print(d, list(reversed(list(d))) == list(d)[::-1], "a" in d, 99 in d, d.count(0), d.index(8))
d[0] = "A"
d[-1] = 80
del d[1]
del d[-2]
print(d, bool(d), bool(deque()))

# A bounded deque drops from the end opposite to the one added to.
b = deque(range(10), 3)
print(b, b.maxlen)
b.append(10)
b.appendleft(6)
print(b)
b.extend(range(20, 25))
print(b, list(b))
b.extendleft([1, 2])
print(b)
z = deque([1, 2], maxlen=0)
z.append(3)
print(z, len(z), deque(maxlen=2), deque(iterable=[1], maxlen=None))

# Indexing and rotation after the ring has wrapped round its storage.
r = deque()
for i in range(10):
    r.append(i)
    if i % 3 == 0:
        r.popleft()
r.appendleft(-1)
print(r, [r[i] for i in range(len(r))], [r[-i - 1] for i in range(len(r))])
for n in (1, -2, 0, 13, -13, len(r)):
    r.rotate(n)
    print("rotate", n, list(r))
one = deque([5])
one.rotate(3)
deque().rotate(1)
print(one)

c = r.copy()
c.reverse()
c.remove(5)
print(c, r == c, r == r.copy(), deque([1]) == [1], deque([1, 2]) == deque([1, 2], 5), r != c)
c += [100, 200]
c.extend(c)
print(c)
c.clear()
print(c, len(c))
print([x * 2 for x in deque([1, 2, 3])], sum(deque(range(5))), sorted(deque([3, 1, 2])), tuple(deque("xy")))

for op in (lambda: deque().pop(), lambda: deque().popleft(), lambda: deque([1])[1], lambda: deque([1])[-2],
           lambda: deque([1]).remove(2), lambda: deque([1]).index(2), lambda: deque([1], -1), lambda: hash(deque()),
           lambda: deque([1])["x"], lambda: deque(1)):
    try:
        op()
        print("no error")
    except (IndexError, ValueError, TypeError) as e:
        print(type(e).__name__)
mutating = deque([1, 2, 3])
try:
    for x in mutating:
        mutating.append(x)
except RuntimeError:
    print("RuntimeError: mutated during iteration")
