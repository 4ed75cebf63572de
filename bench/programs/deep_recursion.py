# Deep recursion: plain, method and closure recursion as deep as the board's default stacks allow, many times.
# The driver rewrites the SCALE line (a percentage).
SCALE = 100  # percent of the full size

DEPTH = 20


def down(n):
    if n == 0:
        return 0
    return down(n - 1) + 1


class Walker:
    def walk(self, n):
        return 0 if n == 0 else self.walk(n - 1) + 2


def make_counter(k):
    def rec(n):
        return k if n == 0 else rec(n - 1) + k
    return rec


w = Walker()
rec = make_counter(3)
acc = 0
for i in range(1 + 6000 * SCALE // 100):
    acc += down(DEPTH) + w.walk(DEPTH) + rec(DEPTH)
print(acc)
