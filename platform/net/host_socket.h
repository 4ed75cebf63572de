// The board's network link, as the socket layer reaches it: sockets of the PC's own network (on the
// simulated board the loopback range 127.0.0.0/8) by handle. Numbers are the board's (NET_SOCK_*,
// ZSOCK_* levels, options, flags and poll events); failures are negative board errno values. The socket
// layer decides addresses (the board's own, loopback), the link only carries them.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include "platform/net/net_ip.h"

// A handle (>= 0) of a new socket of type NET_SOCK_STREAM, _DGRAM or _RAW, blocking.
int host_socket_open(int type, int proto);
void host_socket_close(int handle);
int host_socket_set_nonblocking(int handle, bool nonblocking);
// Ports in host order.
int host_socket_bind(int handle, struct net_in_addr addr, uint16_t port);
int host_socket_listen(int handle, int backlog);
// A new handle (blocking) and the peer's address.
int host_socket_accept(int handle, struct net_in_addr *addr, uint16_t *port);
int host_socket_connect(int handle, struct net_in_addr addr, uint16_t port);
// dest null: the connected peer. The count sent.
int32_t host_socket_sendto(int handle, const void *buf, size_t len, int flags, const struct net_in_addr *dest,
                           uint16_t port);
// src and port may be null. The count received, 0 at the end of a stream.
int32_t host_socket_recvfrom(int handle, void *buf, size_t len, int flags, struct net_in_addr *src, uint16_t *port);
int host_socket_shutdown(int handle, int how);
int host_socket_setsockopt(int handle, int level, int optname, const void *value, uint32_t len);
// *len in: the buffer's size; out: the value's.
int host_socket_getsockopt(int handle, int level, int optname, void *value, uint32_t *len);
int host_socket_local_address(int handle, struct net_in_addr *addr, uint16_t *port);

typedef struct {
    int handle;
    short events;   // ZSOCK_POLLIN, ZSOCK_POLLOUT
    short revents;  // those, ZSOCK_POLLERR, ZSOCK_POLLHUP
} host_socket_poll_t;
// timeout in ms (-1 forever): the count of entries with events, or a negative errno.
int host_socket_poll(host_socket_poll_t *entries, int n, int timeout_ms);
