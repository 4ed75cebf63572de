# Joining: every behaviour of an access point gives its result, with the times on the board's clock; the
# address, gateway and access-point information afterwards; the argument rules.
import time
import wifi

r = wifi.radio
print(r.connected, r.ipv4_address, r.addresses, r.ap_info)


def attempt(*args, **kw):
    t = time.monotonic()
    try:
        r.connect(*args, **kw)
        result = "joined"
    except Exception as e:
        result = "%s: %s" % (type(e).__name__, e)
    return result, time.monotonic() - t


print(attempt("home", "secret123")[0])
print(r.connected, r.ipv4_address, r.ipv4_gateway, r.ipv4_subnet, r.addresses)
ap = r.ap_info
print(ap.ssid, ap.bssid, ap.channel, ap.rssi, ap.authmode)
# Already joined to that name: back at once, whatever the password, still on the same network.
print(attempt("home", "not-the-password")[0], r.ipv4_address)

# (connect, what happens, at least this long on the board's clock; the clock's floats round)
cases = [
    (("strict", "secret123"), {}, 1.0),
    (("home", "wrongpass1"), {}, 1.0),
    (("far", "secret123"), {}, 1.5),
    (("nowhere", "secret123"), {}, 1.5),
    (("mute", "secret123"), {"timeout": 2}, 2.0),
    (("corp", "secret123"), {}, 0.25),
    (("cafe", "secret123"), {}, 1.5),  # an open network is not offered a key
]
for args, kw, least in cases:
    result, took = attempt(*args, **kw)
    print(args[0], result, took > least - 0.01, r.connected, r.ipv4_address)

print(attempt("cafe")[0], r.ipv4_address, r.ap_info.authmode)
# Of two access points with one name the stronger, unless the BSSID or the channel picks the other.
print(attempt(b"twin", b"twinpass1")[0], r.ap_info.channel, r.ipv4_address)
for kw in ({"bssid": b"\x02\x00\x00\x00\x00\x03"}, {"channel": 9}):
    r.enabled = False
    r.enabled = True
    print(attempt("twin", "twinpass1", **kw)[0], r.ap_info.bssid, r.ap_info.channel)
print(attempt("hexnet", "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff")[0],
      r.ipv4_address)

nets = [n for n in r.start_scanning_networks(start_channel=6, stop_channel=6)]
r.stop_scanning_networks()
print(attempt(network=nets[0], password="secret123")[0], r.ap_info.ssid, r.ipv4_gateway)

# Argument rules.
for args, kw in [
    (("home", "1234567"), {}),
    (("home", "x" * 65), {}),
    (("home", "g" * 64), {}),
    (("home", "secret123"), {"bssid": b"\x01\x02\x03\x04\x05"}),
    (("",), {}),
    (("s" * 33,), {}),
    ((), {}),
    (("home",), {"network": nets[0]}),
    ((), {"network": "home"}),
    (("home", "secret123"), {"channel": 166}),
]:
    print(attempt(*args, **kw)[0])

r.enabled = False
print(r.connected, r.ipv4_address, r.ap_info, attempt("home", "secret123")[0])
