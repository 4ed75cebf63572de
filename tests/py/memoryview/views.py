# memoryview over bytes, bytearray and array: item and slice access (strided, reversed, nested), writing
# through a view, cast, the attributes, comparison, release, and a view that outlives a resize.
from array import array

b = bytearray(b"abcdef")
m = memoryview(b)
print(len(m), m[0], m[-1], m.tobytes(), m.tolist()[:3], m.readonly, m.format, m.itemsize, m.nbytes, m.obj is b)
m[0] = 65
m[1:3] = b"BC"
print(b, bytes(m[2:5]), m[::2].tobytes(), m[::-1].tobytes(), m[1:][::2][1:].tobytes(), m[4:1].tobytes())
s = m[1:5]
s[0] = ord("x")
s[-1:] = bytearray(b"Y")
print(b, s.tobytes(), len(s), s.nbytes, list(s))
r = m[::-2]
r[0] = ord("!")
print(b, r.tolist(), bytes(r))
m[::2] = b"123"
print(b, bytearray(m[0:2]), b"%s" % m[0:2] if False else m[0:2].hex())

ro = memoryview(b"xyz")
print(ro.readonly, ro[1], ro.tobytes(), ro == b"xyz", ro == b"xy", ro == memoryview(b"xyz"), ro != b"abc", ro == 1)
print(hash(ro) == hash(b"xyz"), {ro: 1}[memoryview(b"xyz")])
for op in (lambda: memoryview("text"), lambda: memoryview(5), lambda: m[6], lambda: hash(m), lambda: m.cast("x"),
           lambda: memoryview(b"abc").cast("h"), lambda: m < m):
    try:
        op()
        print("no error")
    except (TypeError, ValueError, IndexError, AttributeError) as e:
        print(type(e).__name__)


def store(view, index, value):
    view[index] = value


for view, index, value in ((ro, 0, 1), (m, 0, 256), (m, 0, -1), (m, slice(0, 2), b"abc"), (m, slice(0, 2), "ab"),
                           (m, 6, 1), (m, 0, "a"), (memoryview(array("h", [0])), 0, 1 << 15),
                           (memoryview(array("q", [0])), 0, 1 << 63), (memoryview(array("h", [0, 0])), slice(0, 2), b"ab")):
    try:
        store(view, index, value)
        print("no error")
    except (TypeError, ValueError, IndexError) as e:
        print("store", type(e).__name__)
try:
    del m[0]
except TypeError:
    print("delete TypeError")

# Views of arrays carry the array's type code; cast re-reads the bytes.
a = array("h", [1, -2, 300])
v = memoryview(a)
print(v.format, v.itemsize, len(v), v.nbytes, v[1], v.tolist(), v[::-1].tolist(), v.readonly)
v[0] = -7
print(a, v == a, v == array("h", [-7, -2, 300]), v == array("i", [-7, -2, 300]), v == [-7, -2, 300])
raw = memoryview(bytearray(b"\x01\x00\x02\x00\xff\xff\xff\xff"))
print(raw.cast("h").tolist(), raw.cast("H").tolist(), raw.cast("i").tolist(), raw.cast("I")[1], raw.cast("b")[7])
c = raw.cast("h")
c[0] = 513
print(raw.tobytes()[:2], c.format, c.itemsize, len(c), c.cast("B").tolist()[:2])
f = memoryview(array("f", [1.5, 2.25]))
print(f.tolist(), f[1], memoryview(array("d", [0.5]))[0], memoryview(array("Q", [2 ** 64 - 1]))[0])
for fmt in ("q", "hh"):
    try:
        raw[1:].cast(fmt)
    except (TypeError, ValueError) as e:
        print("cast", fmt, type(e).__name__)
try:
    raw[::2].cast("h")
except TypeError:
    print("strided cast TypeError")

# A view made over another view and over a strided view, and bytes() of a view.
inner = memoryview(memoryview(b"0123456789")[2:8])
print(inner.tobytes(), bytes(inner[::3]), memoryview(inner[::2]).tobytes(), bytearray(inner[1:3]))
try:
    bytes(inner[::2]) == b"246" or print("strided")
    print("bytes of strided view", bytes(inner[::2]))
except TypeError:
    print("TypeError")

# Iteration, truth, len, and release / the context manager.
print([x for x in memoryview(b"\x05\x06")], bool(memoryview(b"")), len(memoryview(b"abc")[1:]))
with memoryview(bytearray(b"ab")) as w:
    print(w[0])
try:
    w[0]
except ValueError:
    print("released: ValueError")
w.release()
