P = 1
_HIDDEN = 2


def f():
    return "f"
