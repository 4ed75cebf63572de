# Generators: generator functions, generator expressions, chained pipelines and send-free iteration.
# The driver rewrites the SCALE line (a percentage).
SCALE = 100  # percent of the full size


def numbers(n):
    i = 0
    while i < n:
        yield i
        i += 1


def evens(src):
    for v in src:
        if v & 1 == 0:
            yield v


def scaled(src, k):
    for v in src:
        yield v * k


check = 0
for rep in range(1 + 75 * SCALE // 100):
    for v in scaled(evens(numbers(20000)), 3):
        check = (check + v) % 1000003
    squares = list(x * x for x in range(5000))
    check = (check + len(squares) + squares[-1] % 1009) % 1000003
print(check)
