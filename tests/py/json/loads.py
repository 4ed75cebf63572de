# json.loads and json.load: every JSON type, white space, string escapes and surrogate pairs, the number
# grammar (ints of any size, fractions, exponents), nesting, and malformed text as JSONDecodeError.
import io
import json

print(json.loads(' {"a" : [1, -0, 2.5, -1e3, 1E-2, 2e+2, null, true, false, "s", {}, []]}\r\n\t'))
print(json.loads("123456789012345678901234567890"), json.loads("-98765432109876543210"), json.loads("0"))
print(json.loads('"\\"\\\\\\/\\b\\f\\n\\r\\t\\u0041\\u00e9\\u20ac\\ud83d\\ude00"'))
print(json.loads('"plain é € 😀"'), json.loads(b'["bytes", 1]'), json.loads(bytearray(b'{"ba": 2}')))
print(json.loads('[NaN, Infinity, -Infinity]'))
print(json.loads('{"k": 1, "k": 2}'))  # the last of repeated keys wins
deep = json.loads("[" * 200 + "]" * 200)
depth = 0
while deep:
    deep = deep[0]
    depth += 1
print("depth", depth)
mixed = json.loads('[{"a": [{"b": [1, {"c": []}]}, 2]}, 3]')
print(mixed, mixed[0]["a"][0]["b"][1]["c"])

# A round trip keeps what JSON can hold.
value = {"nested": [[1, 2], {"x": "y\n"}], "n": -5, "f": 0.25, "t": True, "none": None}
print(json.loads(json.dumps(value)) == value)

print(json.load(io.StringIO('{"from": "stream"}')), json.load(io.BytesIO(b"[1, 2]")))

cases = ["", "   ", "[1,", "[1 2]", '{"a" 1}', '{"a": 1 "b": 2}', "{1: 2}", '{"a": 1,', "tru", "nul", "[-]",
         '"abc', '"a\\x"', '"\\u12"', '"\\u12G4"', '"tab\there"', "1 2", "[1]]", "01", "1.", ".5", "1e", "+1",
         "[\n1,\n2\n", '{"a": [1, {"b": }]}']
for text in cases:
    try:
        json.loads(text)
        print(repr(text), "accepted")
    except json.JSONDecodeError as e:
        print(repr(text), "JSONDecodeError", isinstance(e, ValueError), e)

for text in ("[1,]", '{"a": 1,}'):  # trailing commas are refused
    try:
        json.loads(text)
    except ValueError:
        print(repr(text), "ValueError")

for bad in (None, 12, ["[]"]):
    try:
        json.loads(bad)
    except TypeError:
        print("TypeError", type(bad).__name__)
try:
    json.loads(b'"\xff"')
except ValueError:
    print("ValueError for bytes that are not UTF-8")
