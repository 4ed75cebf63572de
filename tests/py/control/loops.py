# while/for loops with break, continue and else clauses, nested loops and conditional expressions.
total = 0
i = 0
while i < 20:
    i += 1
    if i % 3 == 0:
        continue
    if i > 15:
        break
    total += i
print(i, total)

for x in [1, 2, 3]:
    if x == 5:
        break
else:
    print("no break")

for x in range(10):
    if x == 4:
        break
else:
    print("not printed")
print("broke at", x)

n = 0
while n < 3:
    n += 1
else:
    print("while else", n)

pairs = []
for a in range(4):
    for b in range(4):
        if b > a:
            break
        if (a + b) % 2:
            continue
        pairs.append((a, b))
print(pairs)

print([y * y for y in range(6) if y % 2 == 0])
print({k: k + 1 for k in range(3)} == {0: 1, 1: 2, 2: 3})
print("yes" if pairs else "no", "yes" if [] else "no")
print(0 or 5, 3 and 4, None or [] or "last", 1 and 0 and 2)
print(not 0, not [1])
