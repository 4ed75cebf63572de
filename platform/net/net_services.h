// The stack's small services over the Wi-Fi station: the DHCPv4 client, the host name and ICMP echo.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "platform/net/net_if.h"

// DHCPv4: asks the network for a lease; once one is bound the interface has its address, netmask and
// gateway, and NET_EVENT_IPV4_ADDR_ADD is raised. Stopping (or the link going away) drops the address.
void net_dhcpv4_start(struct net_if *iface);
void net_dhcpv4_stop(struct net_if *iface);

// The host name: at most NET_HOSTNAME_MAX_LEN bytes. Set returns 0, or -ENOMEM when it is too long.
#define NET_HOSTNAME_MAX_LEN 63
const char *net_hostname_get(void);
int net_hostname_set(const char *host, size_t len);

// ICMP echo. A context registered for echo replies gets every reply that arrives, on the network's receive
// thread; its handler checks the identifier and sequence itself.
#define NET_ICMPV4_ECHO_REPLY 0
#define NET_ICMPV4_ECHO_REQUEST 8

struct net_icmp_ctx;
struct net_icmp_ip_hdr {
    struct net_in_addr src;
    struct net_in_addr dst;
};
struct net_icmp_echo_hdr {
    uint16_t identifier;
    uint16_t sequence;
};
typedef int (*net_icmp_handler_t)(struct net_icmp_ctx *ctx, const struct net_icmp_ip_hdr *ip_hdr,
                                  const struct net_icmp_echo_hdr *echo, void *user_data);

struct net_icmp_ctx {
    struct net_icmp_ctx *next;
    net_icmp_handler_t handler;
    uint8_t type;
    uint8_t code;
    void *user_data;
};

struct net_icmp_ping_params {
    uint16_t identifier;
    uint16_t sequence;
    uint8_t tc_tos;
    int priority;
    const void *data;
    size_t data_size;
};

// 0, or -EINVAL for a type other than the echo reply, -EALREADY when ctx is registered already.
int net_icmp_init_ctx(struct net_icmp_ctx *ctx, uint8_t type, uint8_t code, net_icmp_handler_t handler);
int net_icmp_cleanup_ctx(struct net_icmp_ctx *ctx);
// Sends one echo request out of iface; 0, or -ENETUNREACH when the interface has no address, -ENETDOWN when
// it is down. user_data is handed to the handler of the reply.
int net_icmp_send_echo_request(struct net_icmp_ctx *ctx, struct net_if *iface, const struct net_in_addr *dst,
                               const struct net_icmp_ping_params *params, void *user_data);
