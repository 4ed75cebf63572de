# reversed() of a list that shrinks while it is walked stops; to_bytes/from_bytes know only two byte orders;
# None in sys.modules halts an import.
import sys

items = [1, 2, 3, 4, 5]
seen = []
for x in reversed(items):
    seen.append(x)
    if len(items) > 2:
        items.pop()
        items.pop()
print("reversed while shrinking:", seen)
emptied = [1, 2, 3]
it = reversed(emptied)
print(next(it))
emptied.clear()
print(list(it))

for f in (lambda: (5).to_bytes(2, "middle"), lambda: int.from_bytes(b"\x01", "middle"),
          lambda: (5).to_bytes(2, "little"), lambda: int.from_bytes(b"\x01\x02", "little"),
          lambda: (5).to_bytes(-1, "big")):
    try:
        print(f())
    except ValueError as e:
        print("ValueError", e)

sys.modules["json"] = None
try:
    import json
    print("imported", json)
except ImportError as e:
    print("ImportError", e)
del sys.modules["json"]
import json
print(json.dumps([1]))
