// Name resolution for the socket operations (bind, connect, sendto) and the peer-address tuples.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "platform/net/net_ip.h"
#include "py/obj.h"

// The stack's address record for host and port, resolved for a socket of the stack's family and type;
// raises gaierror when the name is unknown.
void socketpool_resolve_host_or_throw(int family, int type, const char *host, size_t hostlen, uint32_t port,
                                      struct net_sockaddr *out);
// (address text, port) of a record.
qn_obj_t socketpool_sockaddr_to_tuple(const struct net_sockaddr *addr);
