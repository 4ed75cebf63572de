# The board's native mode (compared with native.exp): little-endian, long and pointer of 4 bytes, each
# item aligned to its own size (8 for q, Q and d), and 'd' read back as a single-precision float.
import struct

for fmt in ("@l", "@P", "bi", "@bh", "bq", "hd", "b0i", "ci2sI", "@e", "3b"):
    print(fmt, struct.calcsize(fmt))
print(struct.pack("bhb", 1, 2, 3), struct.pack("@bq", -1, 1), struct.pack("P", 0x20001000))
print(struct.unpack("bi", b"\x07\xaa\xaa\xaa\x01\x00\x00\x00"), struct.unpack("@lL", b"\xff" * 8))
print(struct.unpack("<d", struct.pack("<d", 0.1)), struct.unpack("<d", b"\x00" * 7 + b"\x7f"))
# Sizes beyond the 31-bit range are refused, also where a 32-bit product would wrap round to 8.
for fmt in ("536870913q", "<268435456q", "2147483647s", "4294967297x"):
    try:
        print(struct.unpack(fmt, bytes(8)))
    except struct.error as e:
        print("struct.error", e)
# iter_unpack reads the buffer afresh at each step: a bytearray cut short ends the iteration.
data = bytearray(b"\x01\x00\x02\x00\x03\x00\x04\x00")
it = struct.iter_unpack("<h", data)
print(next(it), next(it))
del data[4:]
print(list(it), list(struct.iter_unpack("<hh", b"\x01\x00\x02\x00" * 3)))
