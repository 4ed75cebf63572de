# With a 16 KiB frame stack (settings.toml beside this file) Python recursion goes hundreds of calls deep:
# plain functions, methods and closures; past the stack it stops with RuntimeError and the program goes on.
def down(n):
    return 0 if n == 0 else down(n - 1) + 1


class Walker:
    def walk(self, n):
        return 0 if n == 0 else self.walk(n - 1) + 1


def make_counter():
    def rec(n):
        return 0 if n == 0 else rec(n - 1) + 1
    return rec


for name, f in (("plain", down), ("method", Walker().walk), ("closure", make_counter())):
    print(name, f(400))


def endless(n):
    return endless(n + 1)


try:
    endless(0)
except RuntimeError:
    print("stopped at the limit", down(300))
