# A channel with more networks than the scan's queue holds: the surplus is dropped, never the end of the scan.
import wifi

r = wifi.radio
for _ in range(3):
    seen = [n.ssid for n in r.start_scanning_networks(start_channel=5, stop_channel=7)]
    r.stop_scanning_networks()
    print(10 <= len(seen) <= 20, len(set(seen)) == len(seen), all(s.startswith("crowd") for s in seen))
