# ipaddress: the accepted forms of an address (integers, dotted text, 4 bytes), the refused ones, and how
# addresses print, compare and hash.
import ipaddress

def show(f, value):
    try:
        print(repr(value), "->", f(value))
    except Exception as e:
        print(repr(value), "->", type(e).__name__, e)

for value in ("192.168.0.1", " 1. 2.3 .4", "+1.-0.0_1.255", "1.2.3", "1.2.3.4.5", "1.2.3.256", "1..2.3", "",
              "a.b.c.d", "1.2.3.-1", "1.2.3.4\x00", 0x0100007F, 1, -1, 2**32 + 5, b"abcd", 1.5, None):
    show(ipaddress.ip_address, value)

for value in (b"abcd", bytearray(b"\x0a\x00\x00\x01"), b"abc", bytearray(5), "10.0.0.1", 3.0, [1, 2, 3, 4]):
    show(ipaddress.IPv4Address, value)

a = ipaddress.IPv4Address("10.0.0.1")
b = ipaddress.IPv4Address(b"\x0a\x00\x00\x01")
print(a == b, a != b, a == "10.0.0.1", a == ipaddress.IPv4Address("10.0.0.2"), hash(a) == hash(b))
print(a.packed, type(a).__name__, str(a), repr(b), ipaddress.IPv4Address(address=16777343))
print(len({a, b, ipaddress.ip_address("10.0.0.2")}))
try:
    a < b
except TypeError as e:
    print("TypeError", e)
