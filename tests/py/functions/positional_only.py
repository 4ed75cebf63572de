# Positional-only parameters (before `/`): not bound by keyword, so a keyword of that name goes to
# **kwargs; defaults and keyword-only parameters after them work as usual.
def f(a, b, /, c, *, d=4):
    return (a, b, c, d)


print(f(1, 2, 3), f(1, 2, c=3, d=5))
for call in (lambda: f(1, b=2, c=3), lambda: f(a=1, b=2, c=3), lambda: f(1, 2)):
    try:
        call()
    except TypeError:
        print("TypeError")


def g(a, /, **kw):
    return a, kw


def h(a, b=2, /, *rest):
    return a, b, rest


print(g(1, a=2), h(1), h(1, 3, 4, 5))
lam = lambda x, /, y=2: x + y
print(lam(1), lam(1, y=5))
for src in ("def f(/, a): pass", "def f(*, a, /): pass", "def f(a, /, b, /): pass", "lambda /: 0",
            "def f(a=1, /, b): pass"):
    try:
        exec(src)
        print("ok", src)
    except SyntaxError:
        print("SyntaxError", src)
