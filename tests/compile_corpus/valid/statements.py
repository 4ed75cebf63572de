# Assignment forms, deletion, flow statements.
a = 1
b = c = a
a, b = b, a
x, *y, z = range(10)
[p, q] = (1, 2)
(r, s), t = (1, 2), 3
obj = type("O", (), {})()
obj.attr = 5
obj.attr += 1
d = {}
d["k"] = 1
d["k"] *= 3
lst = [1, 2, 3]
lst[1:2] = [7]
n: int = 4
m: str
del a, d["k"]
del (b, c)
i = 0
while i < 10:
    i += 1
    if i == 3:
        continue
    if i > 7:
        break
else:
    pass
for k in range(0, 10, 2):
    pass
for k in range(10, 0, -3):
    if k == 4:
        break
else:
    k = None
for k, v in {1: 2}.items():
    pass
if i:
    pass
elif b:
    pass
else:
    pass
assert i, "message"
assert i
