# struct in the standard modes (<, >, !, =): every code with its size and byte order, counts, pad bytes
# and strings, the range of each integer code, floats (half, single, double), and the errors.
import struct

for order in "<>!=":
    fmt = order + "bBhHiIlLqQ?c"
    values = (-128, 255, -32768, 65535, -2147483648, 4294967295, 2147483647, 0, -(2 ** 63), 2 ** 64 - 1, True, b"z")
    packed = struct.pack(fmt, *values)
    print(order, struct.calcsize(fmt), packed.hex(), struct.unpack(fmt, packed) == values)

print(struct.pack("<3h2x4s", 1, -2, 3, b"ab"), struct.pack(">0s3s", b"xyz", b"toolong"), struct.calcsize("<10x"))
print(struct.unpack("<3h2x4s", b"\x01\x00\xfe\xff\x03\x00\x00\x00ab\x00\x00"))
print(struct.pack("< h  H ", 1, 2), struct.pack(b"<h", 7), struct.calcsize(""), struct.pack(""))

for x in (0.0, -0.0, 1.0, -2.5, 0.5, 1.5, -1024.0, 65504.0, float("inf"), float("-inf")):
    e = struct.pack("<e", x)
    print(x, e.hex(), struct.unpack("<e", e)[0], struct.pack(">f", x).hex(), struct.pack("<d", x).hex())
# The smallest normal and subnormal halves, the rounding of a fraction, and values that round to zero.
for x in (2 ** -14, 2 ** -24, 2 ** -25, 2 ** -26, 1e-9, 0.333251953125, 0.1):
    e = struct.pack("<e", x)
    print(e.hex(), struct.unpack("<e", e)[0] == x)
print(struct.unpack("<e", struct.pack("<e", float("nan")))[0] != struct.unpack("<e", struct.pack("<e", float("nan")))[0])
print(struct.pack("<e", 1.00048828125).hex(), struct.pack("<e", 1.00146484375).hex())  # ties to even
print(struct.unpack("<f", bytes.fromhex("0000c07f"))[0], struct.unpack(">d", bytes.fromhex("4010000000000000")))
print(struct.pack("<?", []), struct.pack("<?", "x"), struct.unpack("<3?", b"\x00\x01\x02"))

buf = bytearray(10)
struct.pack_into("<hi", buf, 2, 258, -1)
print(buf, struct.unpack_from("<hi", buf, 2), struct.unpack_from("<h", buf, offset=-8), struct.unpack_from("<B", buf))
print(list(struct.iter_unpack("<hB", b"\x01\x00\x02\x03\x00\x04")))

# Ranges of the integer codes, the edges inside and one beyond.
for code, lo, hi in (("b", -128, 127), ("B", 0, 255), ("h", -32768, 32767), ("H", 0, 65535),
                     ("i", -(2 ** 31), 2 ** 31 - 1), ("I", 0, 2 ** 32 - 1), ("q", -(2 ** 63), 2 ** 63 - 1),
                     ("Q", 0, 2 ** 64 - 1)):
    fmt = "<" + code
    ok = struct.unpack(fmt, struct.pack(fmt, lo))[0] == lo and struct.unpack(fmt, struct.pack(fmt, hi))[0] == hi
    refused = 0
    for v in (lo - 1, hi + 1, 2 ** 100, -(2 ** 100)):
        try:
            struct.pack(fmt, v)
        except struct.error:
            refused += 1
    print(code, ok, refused)

errors = [
    lambda: struct.pack("<h", 1, 2),
    lambda: struct.pack("<hh", 1),
    lambda: struct.pack("<h", 1.5),
    lambda: struct.pack("<h", "1"),
    lambda: struct.pack("<f", "x"),
    lambda: struct.pack("<c", b"ab"),
    lambda: struct.pack("<c", "a"),
    lambda: struct.pack("<s", "text"),
    lambda: struct.pack("<y", 1),
    lambda: struct.pack("<P", 1),
    lambda: struct.calcsize("<3"),
    lambda: struct.unpack("<h", b"\x00"),
    lambda: struct.unpack("<h", b"\x00\x00\x00"),
    lambda: struct.unpack_from("<i", b"\x00" * 5, 2),
    lambda: struct.unpack_from("<i", b"\x00" * 5, -6),
    lambda: struct.pack_into("<i", bytearray(3), 0, 1),
    lambda: list(struct.iter_unpack("<h", b"\x00" * 3)),
    lambda: struct.iter_unpack("", b""),
]
for i, op in enumerate(errors):
    try:
        op()
        print(i, "accepted")
    except struct.error:
        print(i, "struct.error")
for op in (lambda: struct.pack("<e", 65520.0), lambda: struct.pack("<e", 1e6)):
    try:
        op()
    except OverflowError:
        print("OverflowError")
for op in (lambda: struct.pack_into("<h", b"ro", 0, 1), lambda: struct.unpack("<h", 12), lambda: struct.pack(12)):
    try:
        op()
    except TypeError:
        print("TypeError")
print(issubclass(struct.error, Exception), issubclass(struct.error, ValueError))
