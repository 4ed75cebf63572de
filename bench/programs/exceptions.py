# Exceptions: raise and catch across calls, class hierarchies of exceptions, finally and re-raise.
# The driver rewrites the SCALE line (a percentage).
SCALE = 100  # percent of the full size


class AppError(Exception):
    pass


class Retry(AppError):
    def __init__(self, n):
        super().__init__(n)
        self.n = n


def work(i):
    if i % 3 == 0:
        raise Retry(i & 7)
    if i % 5 == 0:
        raise KeyError(i)
    return i


check = 0
for i in range(1 + 300000 * SCALE // 100):
    try:
        try:
            check += work(i)
        finally:
            check += 1
    except Retry as e:
        check += e.n
    except AppError:
        check -= 1
    except LookupError:
        check += 2
    check &= 0xFFFFFF
print(check)
