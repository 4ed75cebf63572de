# Ping: the gateway and the board itself answer with a round-trip time in seconds; an address nobody holds
# gives None after the time-out (on the board's clock); only IPv4 addresses are taken.
import ipaddress
import time
import wifi

r = wifi.radio
A = ipaddress.IPv4Address
print(r.ping(A("127.0.7.1")))  # no address yet: nothing is sent
r.connect("home", "secret123")
for target in (r.ipv4_gateway, r.ipv4_address):
    rtt = r.ping(target)
    print(target, type(rtt).__name__, rtt >= 0.001, rtt < 0.5)
for timeout in (0.2, 0, -1):
    t = time.monotonic()
    result = r.ping(A("127.0.7.200"), timeout=timeout)
    print(result, time.monotonic() - t > (timeout if timeout > 0 else 0.5) - 0.01)
print(r.ping(A("127.0.99.1"), timeout=0.1))
for bad in ("127.0.7.1", b"\x7f\x00\x07\x01", 0x7f000701, None):
    try:
        r.ping(bad)
    except ValueError as e:
        print("ValueError:", e)
