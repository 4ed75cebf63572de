# binascii: hex both ways (with separators grouped from either end), base64 both ways (padding, skipped
# characters, the newline option), CRC-32 with a running value, and the errors of malformed input.
import binascii

data = bytes(range(0, 256, 17))
print(binascii.hexlify(data), binascii.b2a_hex(b""), binascii.hexlify(bytearray(b"\x00\xff")))
for sep, n in ((":", 1), (b"-", 2), (" ", 3), ("_", -2), ("|", -4), (".", 100)):
    print(binascii.hexlify(b"\x01\x02\x03\x04\x05", sep, n), binascii.hexlify(b"\xab", sep, n))
print(binascii.hexlify(b"\x01\x02\x03", sep="."), binascii.hexlify(b"\x01\x02\x03", ".", bytes_per_sep=-2))
print(binascii.unhexlify("00ff10Ab"), binascii.unhexlify(b"dead"), binascii.a2b_hex(""), binascii.unhexlify(bytearray(b"7e")))

for raw in (b"", b"f", b"fo", b"foo", b"foob", b"fooba", b"foobar", bytes(range(256))):
    enc = binascii.b2a_base64(raw)
    print(enc if len(enc) < 40 else len(enc), binascii.a2b_base64(enc) == raw, binascii.b2a_base64(raw, newline=False)[-2:])
for text in ("Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm 9v\nYm!Fy", b"Zg==trailing", "Zg===", "", "YQ==YQ=="):
    print(repr(text), binascii.a2b_base64(text))

print(binascii.crc32(b""), binascii.crc32(b"hello world"), binascii.crc32(b"123456789"), binascii.crc32(bytes(1000)))
print(binascii.crc32(b" world", binascii.crc32(b"hello")), binascii.crc32(b"x", 0xffffffff), binascii.crc32(b"x", -1))

errors = [
    lambda: binascii.unhexlify("abc"),
    lambda: binascii.unhexlify("zz"),
    lambda: binascii.a2b_base64("Zm9vY"),
    lambda: binascii.a2b_base64("Zm9vYg"),
    lambda: binascii.a2b_base64("Zm9vYg="),
]
for i, op in enumerate(errors):
    try:
        op()
        print(i, "accepted")
    except binascii.Error as e:
        print(i, "binascii.Error", isinstance(e, ValueError))
for op in (lambda: binascii.hexlify(b"ab", "::"), lambda: binascii.unhexlify("é0"), lambda: binascii.a2b_base64("é")):
    try:
        op()
    except ValueError:
        print("ValueError")
for op in (lambda: binascii.hexlify("text"), lambda: binascii.b2a_base64("text"), lambda: binascii.crc32("text"),
           lambda: binascii.b2a_base64(b"x", False), lambda: binascii.b2a_base64(b"x", newlines=1)):
    try:
        op()
    except TypeError:
        print("TypeError")
