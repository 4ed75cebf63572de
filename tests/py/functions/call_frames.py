# Calls between Python functions: how values, exceptions, blocks and globals cross from a callee back to
# its caller, for plain functions, methods, closures and generators, and how deep recursion goes.

# Exceptions leave a callee's frame at every depth, through finally blocks, and the caller's loops and
# handlers are intact afterwards.
log = []

def fail_at(n, stop):
    try:
        if n == stop:
            raise ValueError(n)
        return fail_at(n + 1, stop) + 1
    finally:
        log.append(n)

for stop in (0, 1, 5):
    log.clear()
    try:
        fail_at(0, stop)
    except ValueError as e:
        print("caught", e.args, log)

def catch_inside(n):
    try:
        return fail_at(0, n)
    except ValueError as e:
        return "inner caught %s" % e

print(catch_inside(3), [catch_inside(k) for k in range(3)])

# return inside finally overrides; a finally in the callee runs before the caller sees the value.
def returns_twice():
    try:
        return "try"
    finally:
        return "finally"

def with_cleanup(k):
    try:
        return k * 2
    finally:
        log.append("cleanup %d" % k)

log.clear()
print(returns_twice(), with_cleanup(4) + with_cleanup(5), log)

# A bare raise in a function called from an except block re-raises what the nearest caller handles.
def reraise():
    raise

def reraise_deeper():
    return reraise()

for f in (reraise, reraise_deeper):
    try:
        try:
            raise KeyError("handled")
        except KeyError:
            f()
    except KeyError as e:
        print("re-raised", type(e).__name__, e.args)

try:
    reraise()
except RuntimeError:
    print("nothing to re-raise")

# Argument errors of a callee are raised in the caller, which goes on.
def two(a, b=2, *, c):
    return a + b + c

for args, kwargs in (((1,), {"c": 3}), ((), {"c": 3}), ((1, 2, 3), {"c": 1}), ((1,), {}), ((1,), {"c": 1, "d": 2})):
    try:
        print(two(*args, **kwargs))
    except TypeError:
        print("TypeError", args, sorted(kwargs))

def direct():
    results = []
    for k in range(3):
        try:
            results.append(two(k, c=k))
            results.append(two(k))
        except TypeError:
            results.append("missing c")
    return results

print(direct())

# Methods, closures with cells, keyword and default arguments.
class Node:
    def __init__(self, value, rest=None):
        self.value = value
        self.rest = rest

    def total(self, scale=1):
        return self.value * scale + (self.rest.total(scale=scale) if self.rest else 0)

chain = None
for v in range(10):
    chain = Node(v, chain)
print(chain.total(), chain.total(scale=3))

def counter(step):
    count = 0
    def bump(times=1):
        nonlocal count
        count += step * times
        return count if times == 1 else bump(times - 1)
    return bump

b = counter(5)
print(b(), b(3), b(times=2))

# Generators call functions and functions drive generators; a function called from a generator raises
# into it, and the generator's try blocks survive the calls and the yields.
def check(x):
    if x == 3:
        raise ArithmeticError("three")
    return x * 10

def producer(n):
    for i in range(n):
        try:
            yield check(i)
        except ArithmeticError as e:
            yield "skipped %s" % e
        finally:
            log.append(i)

def consume(gen):
    return [item for item in gen]

log.clear()
print(consume(producer(5)), log)

def delegate():
    result = yield from producer(2)
    yield check(result or 1)

print(list(delegate()))

# Each function sees its own module's globals, also when called from code with other globals and back.
shared = "main"
other = {}
exec("shared = 'other'\ndef read(f):\n    return shared + '+' + f()\n", other)

def read_main():
    return shared

print(other["read"](read_main), read_main())

# Recursion goes as deep as the frame stack allows, and past that stops with RuntimeError.
def down(n):
    return 0 if n == 0 else down(n - 1) + 1

print(down(55))

def endless(n):
    return endless(n + 1)

for attempt in range(2):
    try:
        endless(0)
    except RuntimeError:
        print("stopped", attempt, down(40))
