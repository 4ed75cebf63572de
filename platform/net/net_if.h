// Network interfaces: the Wi-Fi station and soft-AP of the board's radio, their state and IPv4 addresses.
// The address is set by the DHCP client when the station joins a network and cleared when it leaves; the
// socket layer binds to it.
#pragma once
#include <stdbool.h>
#include <stdint.h>
#include "platform/net/net_ip.h"

struct net_if;

enum net_addr_state {
    NET_ADDR_ANY_STATE = -1,
    NET_ADDR_TENTATIVE = 0,
    NET_ADDR_PREFERRED = 1,
    NET_ADDR_DEPRECATED = 2,
};

struct net_linkaddr {
    uint8_t addr[6];
    uint8_t len;
};

struct net_if *net_if_get_wifi_sta(void);
struct net_if *net_if_get_wifi_sap(void);
// The first Wi-Fi interface (the station), or NULL on a board without one.
struct net_if *net_if_get_first_wifi(void);

// 0, or -EALREADY when the interface already was up (down).
int net_if_up(struct net_if *iface);
int net_if_down(struct net_if *iface);
bool net_if_is_up(struct net_if *iface);

const struct net_linkaddr *net_if_get_link_addr(struct net_if *iface);
void net_if_set_link_addr(struct net_if *iface, const uint8_t *addr, uint8_t len);

// The interface's global IPv4 address in the given state, or NULL when it has none.
struct net_in_addr *net_if_ipv4_get_global_addr(struct net_if *iface, enum net_addr_state state);
// Sets (replaces) the interface's one IPv4 address with its netmask and gateway; clear removes it.
void net_if_ipv4_set(struct net_if *iface, struct net_in_addr addr, struct net_in_addr netmask,
                     struct net_in_addr gateway);
void net_if_ipv4_clear(struct net_if *iface);
struct net_in_addr net_if_ipv4_get_netmask(struct net_if *iface);
struct net_in_addr net_if_ipv4_get_gw(struct net_if *iface);
