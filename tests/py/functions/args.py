# Argument binding: defaults, keyword arguments, *args, **kwargs, keyword-only parameters, and the
# errors (printed by type only: the message texts differ from CPython's).
def f(a, b=2, *args, c, d=4, **kw):
    return (a, b, args, c, d, sorted_items(kw))

def sorted_items(d):
    keys = list(d.keys())
    keys.sort()
    return [(k, d[k]) for k in keys]

print(f(1, c=3))
print(f(1, 5, 6, 7, c=3, e=9, d=0))
print(f(*[1, 2, 3], **{"c": 10, "z": 26}))
print(f(c=1, a=0))

def g(x, y):
    return x - y

print(g(y=1, x=10), g(*(5, 2)), g(**{"x": 3, "y": 4}))
args = [1]
print(g(*args, 5))

def try_call(fn, *a, **k):
    try:
        return fn(*a, **k)
    except TypeError as e:
        return "TypeError"

print(try_call(g), try_call(g, 1, 2, 3), try_call(g, 1, x=2), try_call(g, 1, z=2), try_call(f, 1))

def defaults_are_shared(item, acc=[]):
    acc.append(item)
    return len(acc)

print(defaults_are_shared(1), defaults_are_shared(2))
square = lambda v: v * v
print(square(9), (lambda *a: a)(1, 2), (lambda **k: len(k))(a=1, b=2))

def many(a, b, c, d, e, f, g, h):
    return a + b + c + d + e + f + g + h

print(many(*range(8)))
print(f.__name__, g.__name__, square.__name__)

# Method calls with * and ** arguments (the self slot is kept in front of the expanded ones).
items = []
items.append(*[5])
items.extend(*[[6, 7]], **{})
items.insert(*(0,), *[4])
print(items)
d = {}
d.update(**{"k": 1})
print(d)
