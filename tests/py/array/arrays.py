# array.array: construction from each kind of initializer, the item range of every integer type code,
# indexing and slicing (read, assign, delete, extended), operators, methods and the buffer.
from array import array

for code in "bBhHiIqQfd":
    a = array(code, [1, 2, 3])
    print(code, a, a.typecode, len(a), a.tolist(), a[0], a[-1], type(a[1]).__name__)
print(array("i"), array("f", [1.5, -0.25]), array("d", (0.5,)), repr(array("b", range(3))))
print(array("b", b"\x01\xff"), array("h", b"\x01\x00\xff\xff"), array("B", bytearray(b"AB")))
print(array("i", array("b", [5, -6])), array("H", iter([7, 8])), array("q", []))

# Each integer code holds exactly its range; one past either end is refused.
bounds = [("b", -128, 127), ("B", 0, 255), ("h", -32768, 32767), ("H", 0, 65535), ("i", -2 ** 31, 2 ** 31 - 1),
          ("I", 0, 2 ** 32 - 1), ("q", -2 ** 63, 2 ** 63 - 1), ("Q", 0, 2 ** 64 - 1)]
for code, lo, hi in bounds:
    a = array(code, [lo, hi])
    fails = []
    for bad in (lo - 1, hi + 1):
        try:
            a.append(bad)
        except OverflowError:
            fails.append(bad)
    print(code, a.tolist() == [lo, hi], fails == [lo - 1, hi + 1], a.itemsize if code not in "lL" else "")

for code, value in (("i", 1.5), ("b", "x"), ("f", "x"), ("i", None)):
    try:
        array(code, [value])
    except TypeError:
        print("TypeError for", code, repr(value))
for args in (("z",), ("F",)):
    try:
        array(*args)
    except ValueError:
        print("ValueError for typecode", args)
for args in ((1,), ("ii",), ("",), ("i", "abc")):
    try:
        array(*args)
    except TypeError:
        print("TypeError for", args)
print(array("i", [True, False]), array("f", [1, True]))

# Indexing and slicing.
a = array("h", range(10))
print(a[2:5], a[::3], a[::-2], a[-3:], a[5:2], a[100:])
a[0] = -1
a[-1] = 99
a[2:4] = array("h", [7, 7, 7])
print(a)
del a[0]
del a[1:3]
print(a)
a[::2] = array("h", [0] * len(a[::2]))
print(a)
del a[::3]
print(a)
a[1:1] = a
print(a, len(a))


def store(index, value):
    a[index] = value


for index, value in ((slice(0, 2), [1, 2]), (slice(0, 2), array("i", [1])), (len(a), 1), (-len(a) - 1, 1),
                     (slice(None, None, 2), array("h", [1])), ("x", 1), (0, 1 << 20)):
    try:
        store(index, value)
    except (TypeError, IndexError, ValueError, OverflowError) as e:
        print(type(e).__name__)
try:
    a[len(a)]
except IndexError:
    print("IndexError on load")

# Operators.
x, y = array("i", [1, 2]), array("i", [3])
print(x + y, y * 3, 2 * y, x * 0, x * -1, 2 in x, 5 in x, 5 not in x)
x += y
x *= 2
print(x)
print(x == array("i", [1, 2, 3, 1, 2, 3]), x == array("b", [1, 2, 3, 1, 2, 3]), x == [1, 2, 3, 1, 2, 3], x != y)
print(array("i", [1, 2]) < array("i", [1, 3]), array("i", [1, 2]) < array("i", [1, 2, 0]),
      array("i", [2]) > array("f", [1.5]), array("b", [1]) <= array("b", [1]), array("B") >= array("B"))
nan = float("nan")
print(array("f", [nan]) == array("f", [nan]), bool(array("b")), bool(array("b", [0])))
for op in (lambda: x + array("b", [1]), lambda: x + [1], lambda: x < [1], lambda: hash(x), lambda: x.extend(array("b"))):
    try:
        op()
    except TypeError:
        print("TypeError")

# Methods.
a = array("I", [5, 6])
a.append(7)
a.extend([8, 9])
a.extend(array("I", [10]))
a.frombytes(b"\x0b\x00\x00\x00")
a.fromlist([12])
print(a, a.pop(), a.pop(0), a.index(8), a.count(6), a)
a.insert(0, 1)
a.insert(-1, 2)
a.insert(100, 3)
a.remove(6)
a.reverse()
print(a, [v for v in a], list(reversed(a)), sum(a))
try:
    a.fromlist([1, 2, -3])
except OverflowError:
    print("fromlist leaves the array as it was:", a)
b = array("H", [0x0102, 0x0304])
print(b.tobytes(), bytes(b), bytearray(b))
b.byteswap()
print(b)
for op in (lambda: array("i").pop(), lambda: a.remove(999), lambda: a.index(999), lambda: a.frombytes(b"abc"),
           lambda: a.frombytes("abcd"), lambda: a.fromlist((1,))):
    try:
        op()
    except (IndexError, ValueError, TypeError) as e:
        print(type(e).__name__)
print(array("d", [1.0, 2.5]).tobytes() == bytes(array("d", [1.0, 2.5])), len(array("d", [1.0]).tobytes()))
import array as array_module
print(array_module.array is array, "f" in array_module.typecodes)
