# struct.Struct: a format measured once, its methods the module's functions with that format, and the
# same errors.
import struct

s = struct.Struct("<hI2s")
print(s.format, s.size, s.pack(-2, 7, b"ab"), s.unpack(b"\xfe\xff\x07\x00\x00\x00ab"))
buf = bytearray(12)
s.pack_into(buf, 2, 1, 2, b"xy")
print(buf, s.unpack_from(buf, 2), s.unpack_from(buf, offset=4 - 2), s.unpack_from(bytes(10)))
print(list(struct.Struct(">H").iter_unpack(b"\x00\x01\x00\x02")), struct.Struct(b"<i").format, struct.Struct("").size)

bad = [
    lambda: struct.Struct("<q!"),
    lambda: struct.Struct(5),
    lambda: s.pack(1, 2),
    lambda: s.unpack(b"short"),
    lambda: s.pack_into(bytearray(4), 0, 1, 2, b"xy"),
    lambda: s.unpack_from(b"12345678", 1),
    lambda: struct.Struct("").iter_unpack(b""),
]
for fn in bad:
    try:
        fn()
    except Exception as e:
        print(type(e).__name__)
for name in ("format", "size"):
    try:
        setattr(s, name, 1)
    except AttributeError:
        print("read-only", name)
