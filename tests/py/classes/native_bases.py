# Subclasses of built-in types (list, dict, tuple, int) and of exceptions: the native part built from
# the class call or from super().__init__, native methods and operators on the instance, and raising,
# catching and printing exception subclasses.
class Stack(list):
    def push(self, x):
        self.append(x)
        return self

    def peek(self):
        return self[-1]


s = Stack([1, 2])
s.push(3).push(4)
print(s, len(s), s.peek(), s.pop(), s, s[0], 3 in s, s == [1, 2, 3])
s.extend([7])
s[0] = 0
print(s, [x * 2 for x in s], s + [9], isinstance(s, list), type(s).__name__)
s.tag = "t"
print(s.tag)


class Tracked(list):
    def __init__(self, items, label):
        super().__init__(items)
        self.label = label

    def __repr__(self):
        return self.label + ":" + str(len(self))


t = Tracked((5, 6), "two")
t.append(7)
print(repr(t), t[2], len(t))


class Defaults(dict):
    def get_or(self, k, default):
        if k in self:
            return self[k]
        return default


d = Defaults()
d["x"] = 1
print(d.get_or("x", 0), d.get_or("y", 0), len(d), list(d.keys()))


class Pair(tuple):
    def first(self):
        return self[0]


p = Pair((3, 4))
print(p, p.first(), len(p), p[1], p == (3, 4))


class Meters(int):
    def describe(self):
        return repr(int(self)) + "m"


m = Meters(5)
print(m + 1, m * 2, m < 10, m == 5, m.describe())


class AppError(Exception):
    pass


class DetailedError(AppError):
    def __init__(self, code, text):
        super().__init__(code, text)
        self.code = code


try:
    raise AppError("boom")
except Exception as e:
    print(type(e).__name__, e, e.args, isinstance(e, AppError))
try:
    raise DetailedError(404, "missing")
except AppError as e:
    print(type(e).__name__, e.code, e.args)
try:
    raise AppError
except AppError as e:
    print("bare class raised", e.args)
try:
    try:
        raise DetailedError(1, "inner")
    except DetailedError:
        raise AppError("outer")
except (ValueError, AppError) as e:
    print("caught", e)


class MyValueError(ValueError):
    def __str__(self):
        return "custom text"


try:
    raise MyValueError("x")
except ValueError as e:
    print(e, e.args)


class Through(list):
    def add(self, x):
        list.append(self, x)
        Through.append(self, x * 10)


th = Through()
th.add(1)
print(th, len(th))
try:
    list.append(5, 1)
except TypeError:
    print("TypeError for list.append on an int")


class KeywordError(Exception):
    def __init__(self, code, detail=None):
        self.detail = detail


try:
    raise KeywordError(7, detail="d")
except KeywordError as e:
    print(e.args, e.detail)


class Key(str):
    pass


table = {"bob": 1, (1, 2): "pair"}
names = {"bob": 1}
names[Key("bob")] = 2
print(table[Key("bob")], names["bob"], len(names), {1: "one"}[Meters(1)], table[Pair((1, 2))])
