// The Wi-Fi chip's driver as the stack sees it: the operations behind the management requests, the DHCP
// exchange and echo requests. Every operation only starts the work: the driver reports back later, from
// its own thread, through net_mgmt_event_notify_with_info (scan results, scan done, connect and disconnect
// results) and the two delivery functions below. On the simulated board it is the radio in the air of
// sim/board/wifi_radio.cpp.
#pragma once
#include <stdint.h>
#include "platform/net/net_if.h"
#include "platform/net/wifi_mgmt.h"

// The chip's station MAC address.
void wifi_driver_get_mac(uint8_t mac[WIFI_MAC_ADDR_LEN]);
// 0 or a negative errno (-EBUSY while another scan runs).
int wifi_driver_scan(struct net_if *iface, const struct wifi_scan_params *params);
// 0 or a negative errno (-EALREADY while already connected or connecting).
int wifi_driver_connect(struct net_if *iface, const struct wifi_connect_req_params *params);
// 0, or -EALREADY when there is no connection.
int wifi_driver_disconnect(struct net_if *iface);
int wifi_driver_iface_status(struct net_if *iface, struct wifi_iface_status *status);
// The radio is going off: every connection and scan ends without further events.
void wifi_driver_stop(struct net_if *iface);

// Asks the joined network's DHCP server for a lease; the answer comes through net_dhcpv4_lease_bound.
// 0, or -ENOTCONN when not joined.
int wifi_driver_dhcp_request(struct net_if *iface);
// Sends an echo request; a reply comes through net_icmp_echo_reply_received. 0, or -ENOTCONN.
int wifi_driver_send_echo(struct net_if *iface, struct net_in_addr dst, uint16_t identifier, uint16_t sequence);

// The driver's deliveries to the stack (any thread).
void net_dhcpv4_lease_bound(struct net_if *iface, struct net_in_addr addr, struct net_in_addr netmask,
                            struct net_in_addr gateway);
void net_dhcpv4_lease_lost(struct net_if *iface);
void net_icmp_echo_reply_received(struct net_if *iface, struct net_in_addr src, uint16_t identifier,
                                  uint16_t sequence);
