// The DHCPv4 client's side of the stack (the exchange itself is the driver's), the host name and ICMP echo
// contexts with the delivery of replies.
#include "platform/net/net_services.h"
#include <mutex>
#include <string.h>
#include "platform/errno_codes.h"
#include "platform/net/net_mgmt.h"
#include "platform/net/wifi_driver.h"

namespace {
std::mutex services_lock;
char hostname[NET_HOSTNAME_MAX_LEN + 1] = "zephyr";
bool dhcp_running;
struct net_icmp_ctx *echo_contexts;
}  // namespace

void net_dhcpv4_start(struct net_if *iface) {
    {
        std::lock_guard<std::mutex> hold(services_lock);
        dhcp_running = true;
    }
    wifi_driver_dhcp_request(iface);  // when not joined yet, the lease follows no request: nothing to do
}

void net_dhcpv4_stop(struct net_if *iface) {
    {
        std::lock_guard<std::mutex> hold(services_lock);
        dhcp_running = false;
    }
    net_dhcpv4_lease_lost(iface);
}

void net_dhcpv4_lease_bound(struct net_if *iface, struct net_in_addr addr, struct net_in_addr netmask,
                            struct net_in_addr gateway) {
    {
        std::lock_guard<std::mutex> hold(services_lock);
        if (!dhcp_running || !net_if_is_up(iface)) {
            return;
        }
    }
    net_if_ipv4_set(iface, addr, netmask, gateway);
    net_mgmt_event_notify_with_info(NET_EVENT_IPV4_ADDR_ADD, iface, &addr, sizeof addr);
}

void net_dhcpv4_lease_lost(struct net_if *iface) {
    struct net_in_addr *had = net_if_ipv4_get_global_addr(iface, NET_ADDR_ANY_STATE);
    if (had != nullptr) {
        struct net_in_addr addr = *had;
        net_if_ipv4_clear(iface);
        net_mgmt_event_notify_with_info(NET_EVENT_IPV4_ADDR_DEL, iface, &addr, sizeof addr);
    }
}

const char *net_hostname_get(void) {
    return hostname;  // written only by the interpreter's thread, which is also the one that reads it
}

int net_hostname_set(const char *host, size_t len) {
    if (len > NET_HOSTNAME_MAX_LEN) {
        return -ENOMEM;
    }
    std::lock_guard<std::mutex> hold(services_lock);
    memcpy(hostname, host, len);
    hostname[len] = '\0';
    return 0;
}

int net_icmp_init_ctx(struct net_icmp_ctx *ctx, uint8_t type, uint8_t code, net_icmp_handler_t handler) {
    if (type != NET_ICMPV4_ECHO_REPLY || handler == nullptr) {
        return -EINVAL;
    }
    std::lock_guard<std::mutex> hold(services_lock);
    for (struct net_icmp_ctx *c = echo_contexts; c != nullptr; c = c->next) {
        if (c == ctx) {
            return -EALREADY;
        }
    }
    ctx->handler = handler;
    ctx->type = type;
    ctx->code = code;
    ctx->user_data = nullptr;
    ctx->next = echo_contexts;
    echo_contexts = ctx;
    return 0;
}

int net_icmp_cleanup_ctx(struct net_icmp_ctx *ctx) {
    std::lock_guard<std::mutex> hold(services_lock);
    for (struct net_icmp_ctx **at = &echo_contexts; *at != nullptr; at = &(*at)->next) {
        if (*at == ctx) {
            *at = ctx->next;
            return 0;
        }
    }
    return -ENOENT;
}

int net_icmp_send_echo_request(struct net_icmp_ctx *ctx, struct net_if *iface, const struct net_in_addr *dst,
                               const struct net_icmp_ping_params *params, void *user_data) {
    if (ctx == nullptr || dst == nullptr || params == nullptr) {
        return -EINVAL;
    }
    if (!net_if_is_up(iface)) {
        return -ENETDOWN;
    }
    if (net_if_ipv4_get_global_addr(iface, NET_ADDR_PREFERRED) == nullptr) {
        return -ENETUNREACH;
    }
    {
        std::lock_guard<std::mutex> hold(services_lock);
        ctx->user_data = user_data;
    }
    int rc = wifi_driver_send_echo(iface, *dst, params->identifier, params->sequence);
    return rc == -ENOTCONN ? -ENETUNREACH : rc;
}

// Every registered context sees the reply; the lock is not held while a handler runs (a handler may clean
// up its own context), so the list is walked by taking one context at a time.
void net_icmp_echo_reply_received(struct net_if *iface, struct net_in_addr src, uint16_t identifier,
                                  uint16_t sequence) {
    struct net_in_addr *own = net_if_ipv4_get_global_addr(iface, NET_ADDR_PREFERRED);
    struct net_icmp_ip_hdr ip = {src, own != nullptr ? *own : net_in_addr{}};
    struct net_icmp_echo_hdr echo = {identifier, sequence};
    struct net_icmp_ctx *targets[8];
    void *data[8];
    size_t n = 0;
    {
        std::lock_guard<std::mutex> hold(services_lock);
        for (struct net_icmp_ctx *c = echo_contexts; c != nullptr && n < 8; c = c->next) {
            targets[n] = c;
            data[n++] = c->user_data;
        }
    }
    for (size_t i = 0; i < n; i++) {
        targets[i]->handler(targets[i], &ip, &echo, data[i]);
    }
}
