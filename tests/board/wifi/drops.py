# An access point that drops its stations at a given board time: the board sees the connection and its
# address go, and the network is gone from the air afterwards.
import time
import wifi

r = wifi.radio
r.connect("fading", "secret123")
print(r.connected, r.ipv4_address, time.monotonic() < 30)
while r.connected:
    time.sleep(0.1)
print(r.connected, r.ipv4_address, r.ap_info, time.monotonic() >= 30)
try:
    r.connect("fading", "secret123")
except ConnectionError as e:
    print(e)
print(list(r.start_scanning_networks()))
