# The members this board answers without a radio behind them, the enumerations and the monitor.
import ipaddress
import wifi

r = wifi.radio
print(type(r).__name__, r is wifi.radio, wifi.Station)
print(r.mac_address_ap, r.tx_power, r.ap_active, r.stations_ap, r.addresses_ap, r.dns)
print(r.ipv4_address_ap, r.ipv4_gateway_ap, r.ipv4_subnet_ap, r.ipv4_dns, r.power_management)
r.tx_power = 15
r.ipv4_dns = "1.2.3.4"
r.dns = ("1.2.3.4",)
print(r.tx_power, r.ipv4_dns, r.dns)
r.power_management = wifi.PowerManagement.MAX
print(r.power_management)
for value in (wifi.PowerManagement.UNKNOWN, 2):
    try:
        r.power_management = value
    except Exception as e:
        print(type(e).__name__ + ":", e)
try:
    r.tx_power = "high"
except TypeError:
    print("TypeError")
print([m for m in (wifi.AuthMode.OPEN, wifi.AuthMode.WEP, wifi.AuthMode.WPA, wifi.AuthMode.WPA2,
                              wifi.AuthMode.WPA3, wifi.AuthMode.PSK, wifi.AuthMode.ENTERPRISE)])
print(wifi.Packet.CH, wifi.Packet.RSSI, wifi.PowerManagement.NONE)
print(len(r.mac_address), r.mac_address[:3])

for call in (r.start_station, r.stop_station, r.stop_ap, r.stop_dhcp, r.start_dhcp_ap, r.stop_dhcp_ap):
    print(call())
a = ipaddress.IPv4Address("127.0.0.9")
print(r.start_dhcp(ipv4=False, ipv6=True), r.set_ipv4_address(ipv4=a, netmask=a, gateway=a, ipv4_dns=a),
      r.set_ipv4_address_ap(ipv4=a, netmask=a, gateway=a), r.ipv4_address)
for call in (lambda: r.set_ipv4_address(ipv4=a, netmask="255.0.0.0", gateway=a),
             lambda: r.set_ipv4_address_ap(ipv4=a, netmask=a, gateway=a, ipv4_dns=a)):
    try:
        call()
    except TypeError as e:
        print("TypeError:", e)
for args, kw in [
    (("ap", "password1"), {}),
    (("ap",), {}),
    (("ap", "password1"), {"authmode": [wifi.AuthMode.WPA2, wifi.AuthMode.PSK], "channel": 11}),
    (("ap", "password1"), {"authmode": [wifi.AuthMode.OPEN]}),
    (("ap", "short"), {}),
    (("ap",), {"authmode": (wifi.AuthMode.WPA2,)}),
    (("ap", "z" * 64), {}),
    (("",), {}),
    (("ap",), {"channel": 0}),
    (("ap",), {"authmode": [1]}),
]:
    try:
        print(r.start_ap(*args, **kw))
    except Exception as e:
        print(type(e).__name__ + ":", e)

m = wifi.Monitor()
print(m.channel, m.queue, m.lost, m.queued, wifi.Monitor(channel=11, queue=0).channel, m is wifi.Monitor())
m.channel = 165
print(m.channel, m.deinit())
for make in (lambda: wifi.Monitor(channel=0), lambda: wifi.Monitor(queue=-1), lambda: setattr(m, "channel", 166),
             m.packet):
    try:
        make()
    except ValueError as e:
        print("ValueError:", e)
