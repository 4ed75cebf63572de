// ssl.SSLSocket: the type and the operations its binding calls.
#pragma once
#include "py/obj.h"
#include "shared-module/ssl/SSLSocket.h"

// Declares the Python type and the C-level operations that its binding calls on one socket. Each
// operation takes the socket object first. Accepting yields a new object, while receiving and
// sending work on a buffer owned by the caller and return an unsigned count, so they have no
// negative value with which to signal an error.
extern const qn_obj_type_t ssl_sslsocket_type;

qn_obj_t common_hal_ssl_sslsocket_accept(ssl_sslsocket_obj_t *self);
void common_hal_ssl_sslsocket_bind(ssl_sslsocket_obj_t *self, qn_obj_t addr);
void common_hal_ssl_sslsocket_close(ssl_sslsocket_obj_t *self);
void common_hal_ssl_sslsocket_connect(ssl_sslsocket_obj_t *self, qn_obj_t addr);
bool common_hal_ssl_sslsocket_get_closed(ssl_sslsocket_obj_t *self);
bool common_hal_ssl_sslsocket_get_connected(ssl_sslsocket_obj_t *self);
void common_hal_ssl_sslsocket_listen(ssl_sslsocket_obj_t *self, int backlog);
// len is the room in buf in bytes; the return value is a count in the same unsigned type.
qn_uint_t common_hal_ssl_sslsocket_recv_into(ssl_sslsocket_obj_t *self, uint8_t *buf, qn_uint_t len);
qn_uint_t common_hal_ssl_sslsocket_send(ssl_sslsocket_obj_t *self, const uint8_t *buf, qn_uint_t len);
void common_hal_ssl_sslsocket_setsockopt(ssl_sslsocket_obj_t *self, qn_obj_t level, qn_obj_t optname, qn_obj_t optval);
void common_hal_ssl_sslsocket_settimeout(ssl_sslsocket_obj_t *self, qn_obj_t timeout);
void common_hal_ssl_sslsocket_setblocking(ssl_sslsocket_obj_t *self, bool blocking);
// Stream poll (QN_STREAM_POLL_RD / _WR asked for): the events that hold now.
uintptr_t common_hal_ssl_sslsocket_poll(ssl_sslsocket_obj_t *self, uintptr_t events);
