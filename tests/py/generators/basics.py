# Generators: iteration, send, return values, close, throw, yield from, and generator expressions.
def gen(n):
    for i in range(n):
        got = yield i
        if got is not None:
            print("got", got)
    return "done"

print(list(gen(4)))
g = gen(3)
print(next(g), g.send("a"), next(g))
try:
    next(g)
except StopIteration as e:
    print("stop", e.args)
try:
    next(g)
except StopIteration as e:
    print("again", e.args)

def fresh():
    yield 1

try:
    fresh().send(5)
except TypeError:
    print("TypeError on send to a fresh generator")

def guarded():
    try:
        yield 1
        yield 2
    finally:
        print("cleanup")

g = guarded()
print(next(g))
g.close()
print(list(g))

def catcher():
    while True:
        try:
            yield "ready"
        except ValueError as e:
            print("caught", e.args)
            yield "after"

g = catcher()
print(next(g), g.throw(ValueError("v")), next(g))

def stubborn():
    try:
        yield 1
    except GeneratorExit:
        yield 2

g = stubborn()
next(g)
try:
    g.close()
except RuntimeError:
    print("RuntimeError: ignored GeneratorExit")

def inner():
    x = yield "i1"
    yield "i2 got " + str(x)
    return "inner result"

def outer():
    r = yield from inner()
    yield "outer saw " + r
    yield from [7, 8]

g = outer()
print(next(g), g.send("s"), next(g), next(g), next(g))
print(list(x * 2 for x in range(5) if x != 2))

def leaks_stop():
    yield 1
    raise StopIteration

try:
    list(leaks_stop())
except RuntimeError:
    print("StopIteration became RuntimeError")

def empty():
    return
    yield

print(list(empty()))
