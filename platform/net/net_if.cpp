// The board's two Wi-Fi interfaces and their state; other threads (network management, DHCP) write it
// while the interpreter reads it, so every access holds the interfaces' mutex.
#include "platform/net/net_if.h"
#include "platform/errno_codes.h"
#include "platform/net/wifi_driver.h"
#include <mutex>
#include <string.h>

struct net_if {
    bool up;
    bool has_ipv4;
    struct net_in_addr ipv4;  // stable storage: net_if_ipv4_get_global_addr hands out its address
    struct net_in_addr netmask;
    struct net_in_addr gateway;
    struct net_linkaddr link;
};

namespace {
std::mutex interfaces_lock;
net_if station;
net_if soft_ap;
}  // namespace

struct net_if *net_if_get_wifi_sta(void) {
    return &station;
}

struct net_if *net_if_get_wifi_sap(void) {
    return &soft_ap;
}

struct net_if *net_if_get_first_wifi(void) {
    return &station;
}

static int set_up(struct net_if *iface, bool up) {
    std::lock_guard<std::mutex> hold(interfaces_lock);
    if (iface->up == up) {
        return -EALREADY;
    }
    iface->up = up;
    if (!up) {
        iface->has_ipv4 = false;
    }
    return 0;
}

int net_if_up(struct net_if *iface) {
    return set_up(iface, true);
}

// The station going down ends its connection and scans with it (the driver raises no events for them).
int net_if_down(struct net_if *iface) {
    int rc = set_up(iface, false);
    if (rc == 0 && iface == &station) {
        wifi_driver_stop(iface);
    }
    return rc;
}

bool net_if_is_up(struct net_if *iface) {
    std::lock_guard<std::mutex> hold(interfaces_lock);
    return iface->up;
}

const struct net_linkaddr *net_if_get_link_addr(struct net_if *iface) {
    return &iface->link;
}

void net_if_set_link_addr(struct net_if *iface, const uint8_t *addr, uint8_t len) {
    std::lock_guard<std::mutex> hold(interfaces_lock);
    iface->link.len = len <= sizeof iface->link.addr ? len : sizeof iface->link.addr;
    memcpy(iface->link.addr, addr, iface->link.len);
}

struct net_in_addr *net_if_ipv4_get_global_addr(struct net_if *iface, enum net_addr_state state) {
    std::lock_guard<std::mutex> hold(interfaces_lock);
    // Addresses are preferred as soon as they are set (no duplicate-address detection on IPv4).
    if (!iface->has_ipv4 || state == NET_ADDR_TENTATIVE || state == NET_ADDR_DEPRECATED) {
        return nullptr;
    }
    return &iface->ipv4;
}

void net_if_ipv4_set(struct net_if *iface, struct net_in_addr addr, struct net_in_addr netmask,
                     struct net_in_addr gateway) {
    std::lock_guard<std::mutex> hold(interfaces_lock);
    iface->ipv4 = addr;
    iface->netmask = netmask;
    iface->gateway = gateway;
    iface->has_ipv4 = true;
}

void net_if_ipv4_clear(struct net_if *iface) {
    std::lock_guard<std::mutex> hold(interfaces_lock);
    iface->has_ipv4 = false;
}

struct net_in_addr net_if_ipv4_get_netmask(struct net_if *iface) {
    std::lock_guard<std::mutex> hold(interfaces_lock);
    return iface->has_ipv4 ? iface->netmask : net_in_addr{};
}

struct net_in_addr net_if_ipv4_get_gw(struct net_if *iface) {
    std::lock_guard<std::mutex> hold(interfaces_lock);
    return iface->has_ipv4 ? iface->gateway : net_in_addr{};
}
