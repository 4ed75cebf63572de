# json.dumps and json.dump: every JSON type, escaping, the options (separators, indent, sort_keys,
# ensure_ascii), dict keys that are converted, and the values that cannot be encoded. Dictionaries of
# more than one key are sorted, as their order is the table's, not insertion order.
import io
import json

value = {"list": [1, -2, 0.5, -1.25, 1e20, None, True, False], "tuple": (1, "two"), "empty": [{}, [], ""],
         "big": 123456789012345678901234567890, "nested": {"a": {"b": [[[]]]}}}
print(json.dumps(value, sort_keys=True))
print(json.dumps(value, separators=(",", ":"), sort_keys=True))
print(json.dumps(value, indent=3, sort_keys=True))
print(json.dumps(value, indent="\t", separators=(", ", " = "), sort_keys=True))
print(json.dumps([1, {"x": 2}], indent=0))
print(json.dumps({"b": 1, "a": 2, "c": {"z": 0, "y": 1}}, sort_keys=True))
print(json.dumps([float("nan"), float("inf"), float("-inf"), -0.0]))

# Escapes: quotes, backslash, the short control escapes, other controls, DEL and non-ASCII text.
text = "q\"b\\s/\n\r\t\b\f\x00\x1f\x7f é € 😀"
print(json.dumps(text))
print(json.dumps(text, ensure_ascii=False))

# Keys: str as is; numbers, bools and None become strings.
for key in (1, 2.5, True, False, None, -7, 10 ** 20):
    print(json.dumps({key: "v"}))

for bad in ({"k": {1, 2}}, [b"bytes"], {(1, 2): "tuple key"}, object()):
    try:
        json.dumps(bad)
    except TypeError:
        print("TypeError", type(bad).__name__)

cycle = [1]
cycle.append(cycle)
d = {}
d["self"] = [d]
for c in (cycle, d):
    try:
        json.dumps(c)
    except ValueError:
        print("ValueError: circular")
shared = [1]
print(json.dumps([shared, shared, {"again": shared}]))  # repeated, not circular

s = io.StringIO()
json.dump({"to": ["stream", 1, 2]}, s)
s.write("|")
json.dump([1, 2], s, separators=(",", ":"))
print(s.getvalue())

class Writer:
    def __init__(self):
        self.parts = []

    def write(self, text):
        self.parts.append(text)

w = Writer()
json.dump({"any": "object with write"}, w)
print("".join(w.parts))
try:
    json.dump([object()], s)
except TypeError:
    print("TypeError")
try:
    json.dumps([], bad_option=1)
except TypeError:
    print("TypeError for an unknown keyword")

# Sorting keys runs their __lt__, which may change the dictionary being encoded.
class Key:
    def __init__(self, name):
        self.name = name

    def __lt__(self, other):
        table.clear()
        return self.name < other.name

    def __hash__(self):
        return hash(self.name)

table = {Key("a"): 1, Key("b"): 2}
try:
    json.dumps(table, sort_keys=True)
except (TypeError, RuntimeError):
    print("refused")

# default: called for what JSON has no form for; its result may itself need it again.
class Point:
    def __init__(self, x, y):
        self.x, self.y = x, y

def as_list(obj):
    if isinstance(obj, Point):
        return [obj.x, obj.y]
    if isinstance(obj, set):
        return sorted(obj)
    raise TypeError("cannot encode")

print(json.dumps({"p": Point(1, 2), "s": {3, 1, 2}, "n": [Point(0, Point(5, 6))]}, default=as_list, sort_keys=True))
try:
    json.dumps([Point(1, 2)], default=lambda o: o)  # default giving the object back
except ValueError:
    print("ValueError: circular")
grow = [1, 2, Point(0, 0)]
def grow_list(obj):
    if len(grow) < 6:
        grow.append(len(grow))
    return "p"
print(json.dumps(grow, default=grow_list))  # items added meanwhile are encoded too
print(json.dumps(Point(1, 1), default=None) if False else json.dumps([None], default=None))
