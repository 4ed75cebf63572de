# KORVY_WIFI_HOSTNAME names the board on the network from the start.
import wifi

print(wifi.radio.hostname)
