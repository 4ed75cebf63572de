// socketpool.Socket: a TCP, UDP or raw IPv4 socket over the stack's non-blocking sockets, whose waits and
// time-outs this layer makes; shared with the web workflow, which keeps its sockets in static storage.
#pragma once
#include "py/obj.h"
#include "shared-bindings/socketpool/SocketPool.h"

#define SOCKETPOOL_WAIT_FOREVER 0xffffffffu

typedef struct socketpool_socket_obj_t {
    qn_obj_base_t base;
    int num;       // the stack's descriptor (0 is one); -1 when closed
    int type;      // 1 stream, 2 datagram, 3 raw
    int family;    // the stack's address family (its IPv4, 1, for sockets made here)
    int ipproto;   // protocol given at creation (0 for stream and datagram)
    bool connected;
    socketpool_socketpool_obj_t *pool;
    qn_obj_t ssl_socket;  // a TLS socket layered on this one, or null
    uint32_t timeout_ms;  // SOCKETPOOL_WAIT_FOREVER: blocking; 0: non-blocking
} socketpool_socket_obj_t;

extern const qn_obj_type_t socketpool_socket_type;

// Raising forms, for the bindings.
socketpool_socket_obj_t *common_hal_socketpool_socket(socketpool_socketpool_obj_t *pool, qn_int_t family,
                                                      qn_int_t type, qn_int_t proto);
socketpool_socket_obj_t *common_hal_socketpool_socket_accept(socketpool_socket_obj_t *self, qn_obj_t *peer_out);
void common_hal_socketpool_socket_connect(socketpool_socket_obj_t *self, const char *host, size_t hostlen,
                                          uint32_t port);
qn_uint_t common_hal_socketpool_socket_recv_into(socketpool_socket_obj_t *self, uint8_t *buf, qn_uint_t len);
qn_uint_t common_hal_socketpool_socket_recvfrom_into(socketpool_socket_obj_t *self, uint8_t *buf, qn_uint_t len,
                                                     qn_obj_t *source_out);
qn_uint_t common_hal_socketpool_socket_send(socketpool_socket_obj_t *self, const uint8_t *buf, qn_uint_t len);
void common_hal_socketpool_socket_sendall(socketpool_socket_obj_t *self, const uint8_t *buf, qn_uint_t len);
qn_uint_t common_hal_socketpool_socket_sendto(socketpool_socket_obj_t *self, const char *host, size_t hostlen,
                                              uint32_t port, const uint8_t *buf, qn_uint_t len);

// Non-raising forms, for the web workflow too (counts, or negative errno values).
bool socketpool_socket(socketpool_socketpool_obj_t *pool, int family, int type, int proto,
                       socketpool_socket_obj_t *sock);
void socketpool_socket_reset(socketpool_socket_obj_t *sock);
void socketpool_socket_move(socketpool_socket_obj_t *from, socketpool_socket_obj_t *to);
// The new descriptor (0 included), or a negative errno; accepted (closed) receives the connection.
int socketpool_socket_accept(socketpool_socket_obj_t *self, qn_obj_t *peer_out, socketpool_socket_obj_t *accepted);
int socketpool_socket_recv_into(socketpool_socket_obj_t *self, uint8_t *buf, qn_uint_t len);
int socketpool_socket_send(socketpool_socket_obj_t *self, const uint8_t *buf, qn_uint_t len);
void socketpool_socket_close(socketpool_socket_obj_t *self);

int common_hal_socketpool_socket_bind(socketpool_socket_obj_t *self, const char *host, size_t hostlen, uint32_t port);
bool common_hal_socketpool_socket_listen(socketpool_socket_obj_t *self, int backlog);
void common_hal_socketpool_socket_settimeout(socketpool_socket_obj_t *self, uint32_t timeout_ms);
int common_hal_socketpool_socket_setsockopt(socketpool_socket_obj_t *self, int level, int optname, const void *value,
                                            size_t optlen);
void common_hal_socketpool_socket_close(socketpool_socket_obj_t *self);
bool common_hal_socketpool_socket_get_closed(socketpool_socket_obj_t *self);
bool common_hal_socketpool_socket_get_connected(socketpool_socket_obj_t *self);
int common_hal_socketpool_socket_get_type(socketpool_socket_obj_t *self);
bool common_hal_socketpool_readable(socketpool_socket_obj_t *self);
bool common_hal_socketpool_writable(socketpool_socket_obj_t *self);

// Any thread: asks for the workflow's background work 10 ms from now (not moved when already asked).
void socketpool_socket_poll_resume(void);
// The run loop, after each run: user sockets were closed by their finalisers with the heap.
void socketpool_user_reset(void);
