// socketpool.SocketPool: the pool over the Wi-Fi radio that makes sockets and resolves names, with the
// module's family, type and protocol numbers (its AF_INET is 2; the stack's IPv4 family is 1).
#pragma once
#include "py/obj.h"

typedef struct {
    qn_obj_base_t base;
} socketpool_socketpool_obj_t;

typedef enum {
    SOCKETPOOL_AF_INET = 2,
    SOCKETPOOL_AF_INET6 = 10,
} socketpool_socketpool_addressfamily_t;

typedef enum {
    SOCKETPOOL_SOCK_STREAM = 1,
    SOCKETPOOL_SOCK_DGRAM = 2,
    SOCKETPOOL_SOCK_RAW = 3,
} socketpool_socketpool_sock_t;

typedef enum {
    SOCKETPOOL_IPPROTO_IP = 0,
    SOCKETPOOL_IPPROTO_ICMP = 1,
    SOCKETPOOL_IPPROTO_TCP = 6,
    SOCKETPOOL_IPPROTO_UDP = 17,
    SOCKETPOOL_IPPROTO_IPV6 = 41,
    SOCKETPOOL_IPPROTO_RAW = 255,
} socketpool_socketpool_ipproto_t;

#define SOCKETPOOL_SOL_SOCKET 0xfff
#define SOCKETPOOL_SO_REUSEADDR 4
#define SOCKETPOOL_TCP_NODELAY 1
#define SOCKETPOOL_EAI_NONAME (-2)

extern const qn_obj_type_t socketpool_socketpool_type;
extern const qn_obj_type_t socketpool_gaierror_type;

// ValueError unless radio is the wifi.radio singleton.
void common_hal_socketpool_socketpool_construct(socketpool_socketpool_obj_t *self, qn_obj_t radio);
// The list of (family, type, proto, canonname, (address, port)) for host and port, in the module's numbers;
// family, type and proto are the module's too. gaierror when the name is not found.
qn_obj_t common_hal_socketpool_getaddrinfo_raise(const char *host, qn_int_t port, qn_int_t family, qn_int_t type,
                                                 qn_int_t proto, qn_int_t flags);
QN_NORETURN void common_hal_socketpool_socketpool_raise_gaierror(int err);

// Ports are 0..65535: ValueError "port must be >= 0" for a negative one, the range error above.
qn_int_t socketpool_validate_port(qn_obj_t port);
