// The Wi-Fi radio as the web workflow drives it: switched on when the settings name a network, joined
// with the settings' password. The port provides it over its wifi module (supervisor/faces/web_wifi.cpp
// stands for a board without one).
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

bool web_wifi_enabled(void);
// Initialises the radio (not on behalf of a program, so it stays on after runs) and switches it on/off.
void web_wifi_set_enabled(bool enabled);
// Joins the network: 0 when joined, else the radio's error number (2 or 202: authentication failure).
int web_wifi_connect(const char *ssid, size_t ssid_len, const char *password, size_t password_len,
                     uint32_t timeout_s);
// The station's IPv4 address as a word in host order (127.0.5.2 -> 0x7f000502); 0 without one.
uint32_t web_wifi_ipv4_address(void);
