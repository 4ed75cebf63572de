# Closures: captured variables, nonlocal updates, closures made in loops, nested three levels deep.
def counter(start):
    n = start
    def step(by=1):
        nonlocal n
        n += by
        return n
    return step

c = counter(10)
print(c(), c(5), c())
d = counter(0)
print(d(), c())

def makers():
    out = []
    for i in range(3):
        def get(i=i):
            return i
        out.append(get)
    late = []
    for j in range(3):
        late.append(lambda: j)
    return [m() for m in out], [m() for m in late]

print(makers())

def outer():
    x = "outer"
    def middle():
        def inner():
            return x + "!"
        return inner
    return middle()()

print(outer())

def recursive(n):
    def fact(k):
        return 1 if k <= 1 else k * fact(k - 1)
    return fact(n)

print(recursive(10))

def fib(n):
    return n if n < 2 else fib(n - 1) + fib(n - 2)

print([fib(i) for i in range(15)])

def endless(n):
    return endless(n + 1)

try:
    endless(0)
except RuntimeError:
    print("runaway recursion stopped")
print(fib(10))
