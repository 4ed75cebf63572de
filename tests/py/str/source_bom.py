# This file opens with a byte-order mark, which is no part of the first line.
first = "name after the mark"
print(first, [k for k in globals() if k.endswith("first")])
