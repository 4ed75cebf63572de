# An ordering the left operand cannot answer is asked of the right one the other way round (a > b as
# b < a), and the error names the operation asked for when neither can.
class A:
    def __init__(self, v):
        self.v = v

    def __lt__(self, other):
        return self.v < other.v

    def __repr__(self):
        return "A(%d)" % self.v


class OnlyGt:
    def __gt__(self, other):
        return "OnlyGt.__gt__"


class OnlyLe:
    def __le__(self, other):
        return "OnlyLe.__le__"


class NotImpl:
    def __lt__(self, other):
        return NotImplemented


cases = [
    ("A(1) > A(2)", lambda: A(1) > A(2)),
    ("A(3) > A(2)", lambda: A(3) > A(2)),
    ("max", lambda: max([A(1), A(3), A(2)])),
    ("max key", lambda: max([3, 1, 2], key=A)),
    ("sorted", lambda: sorted([A(3), A(1), A(2)])),
    ("1 < OnlyGt()", lambda: 1 < OnlyGt()),
    ("[1] < OnlyGt()", lambda: [1] < OnlyGt()),
    ("5 >= OnlyLe()", lambda: 5 >= OnlyLe()),
    ("OnlyLe() >= OnlyLe()", lambda: OnlyLe() >= OnlyLe()),
    ("A(1) >= A(2)", lambda: A(1) >= A(2)),
    ("NotImpl() < NotImpl()", lambda: NotImpl() < NotImpl()),
    ("1 < 'a'", lambda: 1 < "a"),
]
for text, f in cases:
    try:
        print(text, "->", f())
    except TypeError:
        print(text, "-> TypeError")
