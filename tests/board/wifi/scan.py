# Scanning: the channel order, what each network reports, the range and its checks, one scan at a time.
import time
import wifi

r = wifi.radio


def scan(**kw):
    t = time.monotonic()
    seen = [(n.channel, n.ssid, n.rssi, n.authmode) for n in r.start_scanning_networks(**kw)]
    took = time.monotonic() - t
    r.stop_scanning_networks()
    return seen, took


seen, took = scan()
for s in seen:
    print(*s)
# 14 channels of 100 ms each on the board's clock
print("took at least 1.4 s:", took >= 1.4)

seen, took = scan(start_channel=11, stop_channel=1)
print([c for c, *_ in seen])
print("took at least 1.1 s:", took >= 1.1)
print([c for c, *_ in scan(start_channel=13, stop_channel=165)[0]])

n = next(r.start_scanning_networks(start_channel=6, stop_channel=6))
print(type(n).__name__, n.ssid, n.bssid, n.country)
r.stop_scanning_networks()

# A scan, finished or not, blocks the next until it is stopped.
it = r.start_scanning_networks(start_channel=1, stop_channel=1)
print(len(list(it)))
try:
    r.start_scanning_networks()
except RuntimeError as e:
    print("RuntimeError:", e)
r.stop_scanning_networks()
r.stop_scanning_networks()  # nothing to stop: no error

for kw in ({"start_channel": 0}, {"stop_channel": 166}):
    try:
        r.start_scanning_networks(**kw)
    except ValueError as e:
        print("ValueError:", e)

# Stopping in the middle: the rest is never handed out.
it = r.start_scanning_networks()
print(next(it).ssid)
r.stop_scanning_networks()
print(list(it))

r.enabled = False
try:
    r.start_scanning_networks()
except RuntimeError as e:
    print("RuntimeError:", e)
r.enabled = True
print(r.enabled)
