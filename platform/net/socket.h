// The network stack's BSD-style sockets (zsock_*), poll and name resolution, with the board's numbers: a
// descriptor table of 7 entries shared by every socket, failures as -1 with the board's errno set.
// Prefixed names, so that the simulated board's code can include the host's socket headers too.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include "platform/net/net_ip.h"

#define ZSOCK_MAX_SOCKETS 7

// Flags of send and receive.
#define ZSOCK_MSG_PEEK 0x02
#define ZSOCK_MSG_DONTWAIT 0x40
#define ZSOCK_MSG_WAITALL 0x100

// fcntl: commands and the one status flag.
#define ZVFS_F_GETFL 3
#define ZVFS_F_SETFL 4
#define ZVFS_O_NONBLOCK 0x4000

#define ZSOCK_SHUT_RD 0
#define ZSOCK_SHUT_WR 1
#define ZSOCK_SHUT_RDWR 2

// Option levels and names.
#define ZSOCK_SOL_SOCKET 1
#define ZSOCK_SO_REUSEADDR 2
#define ZSOCK_SO_TYPE 3
#define ZSOCK_SO_ERROR 4
#define ZSOCK_SO_BROADCAST 6
#define ZSOCK_SO_SNDBUF 7
#define ZSOCK_SO_RCVBUF 8
#define ZSOCK_SO_KEEPALIVE 9
#define ZSOCK_TCP_NODELAY 1  // at level NET_IPPROTO_TCP
#define ZSOCK_IP_TOS 1       // at level NET_IPPROTO_IP
#define ZSOCK_IP_TTL 2
#define ZSOCK_IP_MULTICAST_TTL 33
#define ZSOCK_IP_MULTICAST_LOOP 34

// Poll events.
#define ZSOCK_POLLIN 0x01
#define ZSOCK_POLLPRI 0x02
#define ZSOCK_POLLOUT 0x04
#define ZSOCK_POLLERR 0x08
#define ZSOCK_POLLHUP 0x10
#define ZSOCK_POLLNVAL 0x20

struct zsock_pollfd {
    int fd;  // negative: ignored
    short events;
    short revents;
};

// Resolver flags and results.
#define ZSOCK_AI_PASSIVE 0x01
#define ZSOCK_AI_CANONNAME 0x02
#define ZSOCK_AI_NUMERICHOST 0x04
#define ZSOCK_AI_NUMERICSERV 0x400
#define DNS_EAI_BADFLAGS (-1)
#define DNS_EAI_NONAME (-2)
#define DNS_EAI_AGAIN (-3)
#define DNS_EAI_FAIL (-4)
#define DNS_EAI_FAMILY (-6)
#define DNS_EAI_SOCKTYPE (-7)
#define DNS_EAI_SERVICE (-8)
#define DNS_EAI_MEMORY (-10)

struct zsock_addrinfo {
    struct zsock_addrinfo *ai_next;
    int ai_flags;
    int ai_family;
    int ai_socktype;
    int ai_protocol;
    net_socklen_t ai_addrlen;
    struct net_sockaddr *ai_addr;
    char *ai_canonname;
};

int zsock_socket(int family, int type, int proto);
int zsock_close(int sock);
int zsock_shutdown(int sock, int how);
int zsock_bind(int sock, const struct net_sockaddr *addr, net_socklen_t addrlen);
int zsock_listen(int sock, int backlog);
// addr/addrlen may be null; otherwise *addrlen is the buffer's size and becomes the address's.
int zsock_accept(int sock, struct net_sockaddr *addr, net_socklen_t *addrlen);
int zsock_connect(int sock, const struct net_sockaddr *addr, net_socklen_t addrlen);
ssize_t zsock_send(int sock, const void *buf, size_t len, int flags);
ssize_t zsock_sendto(int sock, const void *buf, size_t len, int flags, const struct net_sockaddr *dest,
                     net_socklen_t addrlen);
ssize_t zsock_recv(int sock, void *buf, size_t len, int flags);
ssize_t zsock_recvfrom(int sock, void *buf, size_t len, int flags, struct net_sockaddr *src, net_socklen_t *addrlen);
int zsock_setsockopt(int sock, int level, int optname, const void *optval, net_socklen_t optlen);
int zsock_getsockopt(int sock, int level, int optname, void *optval, net_socklen_t *optlen);
int zsock_getsockname(int sock, struct net_sockaddr *addr, net_socklen_t *addrlen);
// F_GETFL, or F_SETFL with ZVFS_O_NONBLOCK in the third argument or not.
int zsock_fcntl(int sock, int cmd, int flags);
// timeout in ms, -1 forever; the count of entries with events, 0 on time-out, -1 with errno.
int zvfs_poll(struct zsock_pollfd *fds, int nfds, int timeout);

// 0 or a DNS_EAI_* error; the list is freed with zsock_freeaddrinfo.
int zsock_getaddrinfo(const char *host, const char *service, const struct zsock_addrinfo *hints,
                      struct zsock_addrinfo **res);
void zsock_freeaddrinfo(struct zsock_addrinfo *ai);

// Text forms of addresses: dotted IPv4 only on this board. ntop returns dst, or NULL when it does not fit
// or the family is not IPv4; pton returns 0, or -EINVAL for text that is not four decimal numbers 0..255.
char *net_addr_ntop(int family, const void *src, char *dst, size_t size);
int net_addr_pton(int family, const char *src, void *dst);
