# Arithmetic errors raised by the operators and caught by except clauses.
def attempt(f, *args):
    try:
        return f(*args)
    except ZeroDivisionError:
        return "ZeroDivisionError"
    except TypeError:
        return "TypeError"
    except ValueError as e:
        return ("ValueError", e.args)

def div(a, b):
    return a // b

def mod(a, b):
    return a % b

def add(a, b):
    return a + b

def shift(a, b):
    return a << b

print(attempt(div, 1, 0))
print(attempt(mod, 1, 0))
print(attempt(add, 1, "x"))
print(attempt(add, [], 1))
print(attempt(shift, 1, -1))
print(attempt(div, 9, 3))
