# Across runs of one boot: a radio the program switched on is off after it (so its connection is gone), while
# the radio's own settings stay; importing wifi again switches it on.
import supervisor
import wifi

r = wifi.radio
if supervisor.runtime.run_reason != supervisor.RunReason.SUPERVISOR_RELOAD:
    r.hostname = "kept-name"
    r.connect("home", "secret123")
    it = r.start_scanning_networks()  # left running: the next run must not find it
    print("first run:", r.enabled, r.connected, r.ipv4_address)
    supervisor.reload()
else:
    print("second run:", r.enabled, r.connected, r.ipv4_address, r.hostname)
    print(len(list(r.start_scanning_networks(start_channel=6, stop_channel=6))))
