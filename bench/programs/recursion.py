# Recursion: naive Fibonacci, Ackermann-style nesting and a recursive permutation count.
# Recursion depth stays small (the board's Python stack is 2 KiB); the driver rewrites the SCALE line (a percentage).
SCALE = 100  # percent of the full size


def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)


def tak(x, y, z):
    if y < x:
        return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y))
    return z


def count_paths(r, c):
    if r == 0 or c == 0:
        return 1
    return count_paths(r - 1, c) + count_paths(r, c - 1)


s = 0
for k in range(1 + 70 * SCALE // 100):
    s += fib(20) + tak(12, 8, 4) + count_paths(8, 8)
print(s)
