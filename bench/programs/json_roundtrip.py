# json: dumps and loads of a nested structure (records with lists, nested dicts, strings with escapes,
# ints and exactly representable floats), compact and indented. The checksum depends only on lengths
# and decoded values, not on the order of dictionary keys. The driver rewrites the SCALE line (a percentage).
import json

SCALE = 100  # percent of the full size


def make(n):
    return {
        "records": [
            {"id": i, "name": "item-%d" % i, "tags": ["t%d" % (i % 7), "q\"uote", "line\nbreak"],
             "price": (i % 400) * 0.25, "stock": {"north": i % 13, "south": i % 17, "ok": i % 3 == 0},
             "note": None}
            for i in range(n)
        ],
        "meta": {"count": n, "title": "r\u00e9sum\u00e9 \u20ac", "nested": [[1, [2, [3, [4]]]]]},
    }


check = 0
data = make(120)
for rep in range(1 + 100 * SCALE // 100):
    text = json.dumps(data)
    pretty = json.dumps(data, indent=2, separators=(",", ": "))
    back = json.loads(text)
    again = json.loads(pretty)
    total = 0
    for r in back["records"]:
        total += r["id"] + r["stock"]["north"] + int(r["price"] * 4) + len(r["tags"][2])
    check = (check + len(text) + len(pretty) + total + again["meta"]["count"] + (back == again)) % 1000000007
print(check)
