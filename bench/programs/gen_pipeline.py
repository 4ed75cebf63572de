# Generator pipelines: chained generators, generator expressions, yield from and sum() over them.
# The driver rewrites the SCALE line (a percentage).
SCALE = 100  # percent of the full size


def numbers(n):
    for i in range(n):
        yield i


def evens(src):
    for x in src:
        if x % 2 == 0:
            yield x


def squares(src):
    for x in src:
        yield x * x


def chained(n):
    yield from numbers(n)
    yield from (x + 1 for x in numbers(n))


acc = 0
for rnd in range(1 + 60 * SCALE // 100):
    acc += sum(squares(evens(numbers(3000))))
    acc += sum(x for x in chained(1000) if x & 3)
    acc += max(len(str(x)) for x in squares(numbers(200)))
    acc %= 1000003
print(acc)
