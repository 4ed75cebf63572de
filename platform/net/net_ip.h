// The network stack's address types and numbers, as the board's stack defines them (IPv4 family 1, not the
// host's 2). Prefixed names, so that the simulated board's code can include the host's socket headers too.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define NET_AF_UNSPEC 0
#define NET_AF_INET 1
#define NET_AF_INET6 2

#define NET_SOCK_STREAM 1
#define NET_SOCK_DGRAM 2
#define NET_SOCK_RAW 3

#define NET_IPPROTO_IP 0
#define NET_IPPROTO_ICMP 1
#define NET_IPPROTO_TCP 6
#define NET_IPPROTO_UDP 17
#define NET_IPPROTO_IPV6 41
#define NET_IPPROTO_RAW 255

#define NET_INET_ADDRSTRLEN 16

// An IPv4 address in network order: s4_addr[0] is the first dotted number.
struct net_in_addr {
    uint8_t s4_addr[4];
};

struct net_sockaddr_in {
    uint16_t sin_family;  // NET_AF_INET
    uint16_t sin_port;    // network order
    struct net_in_addr sin_addr;
};

// Large enough for any address the stack hands out (IPv4 only on this board, IPv6 reserved).
struct net_sockaddr {
    uint16_t sa_family;
    uint8_t data[22];
};

typedef uint32_t net_socklen_t;

// The address as one word in host order (127.0.0.1 -> 0x7f000001) and back.
static inline uint32_t net_in_addr_to_u32(const struct net_in_addr *a) {
    return (uint32_t)a->s4_addr[0] << 24 | (uint32_t)a->s4_addr[1] << 16 | (uint32_t)a->s4_addr[2] << 8 | a->s4_addr[3];
}
static inline struct net_in_addr net_in_addr_from_u32(uint32_t v) {
    struct net_in_addr a = {{(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v}};
    return a;
}
