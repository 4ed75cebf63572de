# What special methods give is checked as the operation needs it: len() wants a non-negative int that
# fits, bool() a bool, hash() an int, repr() and str() a str.
class Gives:
    def __init__(self, value):
        self.value = value

    def __len__(self):
        return self.value

    def __bool__(self):
        return self.value

    def __repr__(self):
        return self.value

    def __str__(self):
        return self.value

    def __hash__(self):
        return self.value


class LenOnly:
    def __init__(self, value):
        self.value = value

    def __len__(self):
        return self.value


for value in ("x", 1.5, -1, 2 ** 70, True, False, None, 3, [], "ok"):
    hash_type = lambda o: type(hash(o)).__name__  # the value itself is the implementation's
    for name, f in (("len", len), ("bool", bool), ("repr", repr), ("str", str), ("hash", hash_type)):
        try:
            print(name, repr(value), "->", f(Gives(value)))
        except (TypeError, ValueError, OverflowError) as e:
            print(name, repr(value), "->", type(e).__name__)
for value in (0, 2, "x", -1, True):
    try:
        print("bool of len", repr(value), "->", bool(LenOnly(value)))
    except (TypeError, ValueError) as e:
        print("bool of len", repr(value), "->", type(e).__name__)
