# del of a missing name, the truth of an and/or operand asked once, a bare raise in a function called
# from an except block, and the walrus in a comprehension's condition.
gone = 1
del gone
for src in ("del gone", "del never_defined"):
    try:
        exec(src)
    except NameError as e:
        print("NameError")


def delete_global():
    global never_there
    del never_there


try:
    delete_global()
except NameError:
    print("NameError in a function")


class Counted:
    asked = 0

    def __init__(self, truth):
        self.truth = truth

    def __bool__(self):
        Counted.asked += 1
        return self.truth


for expr in ("f and 1 or 2", "t or 1 and 2", "f and 1 and 2 or 3", "(t or f) and 5", "t and f or t",
             "f or (t and 7)"):
    Counted.asked = 0
    result = eval(expr, {"t": Counted(True), "f": Counted(False)})
    print(expr, result if isinstance(result, int) else result.truth, Counted.asked)


def reraise():
    raise


def reraise_deeper():
    reraise()


for thrower in (reraise, reraise_deeper):
    try:
        try:
            1 / 0
        except ZeroDivisionError:
            thrower()
    except ZeroDivisionError as e:
        print("re-raised", type(e).__name__)
try:
    reraise()
except RuntimeError:
    print("RuntimeError outside a handler")
try:
    try:
        raise KeyError("k")
    except KeyError:
        try:
            raise ValueError("inner")
        except ValueError:
            pass
        reraise()
except KeyError:
    print("the outer one again")


data = [3, 8, 1, 9]
print([y for x in data if (y := x * 2) > 5], y)
print([total := 0] + [total := total + x for x in data], total)
print([m for m in [1, 2, 3, 4] if m in (seen := {2, 4})], seen)
