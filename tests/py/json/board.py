# The board's own behaviour (compared with board.exp): nesting far deeper than any recursion limit is
# parsed, encoding such a value stops with RuntimeError instead of overflowing the stack, a lone
# surrogate escape is refused (a str holds only whole UTF-8 text), and floats are single precision.
import json

n = 5000
deep = json.loads("[" * n + "]" * n)
depth = 0
while deep:
    deep = deep[0]
    depth += 1
print("parsed depth", depth)
try:
    json.loads("[" * n)
except ValueError as e:
    print("ValueError", e)

nested = []
for i in range(n):
    nested = [nested]
try:
    json.dumps(nested)
except RuntimeError:
    print("RuntimeError for a value nested too deeply")

for text in ('"\\ud800"', '"\\udc00x"', '"\\ud800\\u0041"'):
    try:
        json.loads(text)
    except ValueError as e:
        print("ValueError", e)

print(json.dumps([0.1, 1 / 3, 1e38, 3.4e38 * 10]), json.loads("[0.1, 1e39, 1.0000001]"))
