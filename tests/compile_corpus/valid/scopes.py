# Name resolution corners: globals declared in functions, nonlocal chains, walrus in comprehensions.
g = 0


def f():
    global g
    g = 1
    a = 1

    def h():
        def i():
            nonlocal a
            a = 2
        return i

    total = [b := x for x in range(3)]
    return b, total, h


def uses_later_global():
    return later


later = 3
