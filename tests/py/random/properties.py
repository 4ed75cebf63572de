# random: the generator differs from CPython's, so only properties are checked: ranges, repeatability
# after seed(), coverage of small ranges, shuffle keeping the items, and the errors.
import random

random.seed(12345)
first = [random.random() for _ in range(5)] + [random.getrandbits(70), random.randrange(1000)]
random.seed(12345)
again = [random.random() for _ in range(5)] + [random.getrandbits(70), random.randrange(1000)]
random.seed(54321)
other = [random.random() for _ in range(5)]
print("seed repeats", first == again, "other seed differs", other != first[:5])
random.seed()
random.seed("text")
random.seed(2 ** 80)

floats = [random.random() for _ in range(2000)]
print("random in [0, 1)", all(0.0 <= x < 1.0 for x in floats), "spread", min(floats) < 0.05, max(floats) > 0.95)
u = [random.uniform(-2, 3) for _ in range(500)]
print("uniform", all(-2 <= x <= 3 for x in u), min(u) < -1.5, max(u) > 2.5)

for k in (0, 1, 5, 30, 31, 32, 33, 64, 100):
    draws = [random.getrandbits(k) for _ in range(200)]
    print("getrandbits", k, all(0 <= d < 2 ** k for d in draws), k == 0 or max(draws) >= 2 ** (k - 1))

seen = set(random.randint(1, 6) for _ in range(600))
print("randint covers", sorted(seen))
seen = set(random.randrange(10, -10, -5) for _ in range(300))
print("randrange step", sorted(seen))
big = 10 ** 30
draws = [random.randrange(big, big + 3) for _ in range(100)]
print("big randrange", sorted(set(d - big for d in draws)))
print("randrange(1)", random.randrange(1), "randint(5, 5)", random.randint(5, 5))

items = list(range(20))
random.shuffle(items)
print("shuffle keeps items", sorted(items) == list(range(20)))
orders = set()
for _ in range(50):
    x = [1, 2, 3]
    random.shuffle(x)
    orders.add(tuple(x))
print("shuffle orders", len(orders) == 6)
b = bytearray(b"abcdef")
random.shuffle(b)
print("shuffle bytearray", sorted(b) == sorted(b"abcdef"))
print("choice", set(random.choice("ab") for _ in range(100)) == {"a", "b"}, random.choice((7,)))

for name, args in (("randrange", (0,)), ("randrange", (5, 5)), ("randrange", (0, 10, 0)), ("randint", (3, 2)),
                   ("getrandbits", (-1,)), ("choice", ([],)), ("randrange", (10, 0, 1)), ("randint", (1, "2"))):
    try:
        getattr(random, name)(*args)
        print("no error")
    except (ValueError, TypeError, IndexError) as e:
        print(name, args, type(e).__name__)
