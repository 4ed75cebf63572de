// The stack's sockets: the 7-entry descriptor table (searched from descriptor 0, none reserved) over the
// board's network link, with the board's addressing: a socket speaks from the station's IPv4 address, and
// the loopback and any addresses mean the board itself.
#include "platform/net/socket.h"
#include "platform/errno_codes.h"
#include "platform/net/host_socket.h"
#include "platform/net/net_if.h"
#include <mutex>
#include <string.h>

namespace {

// One slot of the descriptor table; the descriptor an application holds is the slot's index.
// zsock_socket and zsock_accept fill slots with positional initializers, so the order of these
// fields matters.
struct socket_entry {
    bool used;
    bool nonblocking;
    bool bound;                 // the link's socket has its local address
    struct net_in_addr local;   // that address, while bound
    // The link's own number for the socket, unrelated to the descriptor; every host_socket_* call
    // takes this one.
    int handle;
    // NET_SOCK_*, fixed at creation; listen, sendto and recvfrom choose their rules by it.
    int type;
};

std::mutex table_lock;  // guards taking and freeing entries; a descriptor's user owns the entry between
socket_entry table[ZSOCK_MAX_SOCKETS];

const uint32_t LOOPBACK = 0x7f000001;
const uint32_t BROADCAST = 0xffffffff;

// Takes a positive errno. The helpers here and the host_socket_* calls return negative ones, hence
// the fail(-r) in the callers: -ENETDOWN becomes errno ENETDOWN and a result of -1.
int fail(int err) {
    errno = err;
    return -1;
}

// Null for a number outside 0..6 or a free slot, which callers turn into EBADF. It must not take
// table_lock itself: zsock_close calls it with the lock held, and std::mutex is not recursive.
socket_entry *entry_of(int sock) {
    if (sock < 0 || sock >= ZSOCK_MAX_SOCKETS || !table[sock].used) {
        return nullptr;
    }
    return &table[sock];
}

// The station's address, false when the board is on no network.
bool own_address(struct net_in_addr *out) {
    struct net_in_addr *addr = net_if_ipv4_get_global_addr(net_if_get_first_wifi(), NET_ADDR_PREFERRED);
    if (addr == nullptr) {
        return false;
    }
    *out = *addr;
    return true;
}

// 0 and the IPv4 address and host-order port of an address record, or a negative errno.
int read_address(const struct net_sockaddr *addr, net_socklen_t len, struct net_in_addr *ip, uint16_t *port) {
    if (addr == nullptr || len < sizeof(struct net_sockaddr_in)) {
        return -EINVAL;
    }
    // Copied out instead of cast, so the caller's record needs no particular alignment. A record
    // longer than sockaddr_in is accepted and its tail ignored.
    struct net_sockaddr_in in;
    memcpy(&in, addr, sizeof in);
    if (in.sin_family != NET_AF_INET) {
        return -EAFNOSUPPORT;
    }
    *ip = in.sin_addr;
    *port = (uint16_t)(in.sin_port >> 8 | in.sin_port << 8);
    return 0;
}

// Does nothing when either pointer is null, which is how zsock_recv drops the sender's address.
void write_address(struct net_sockaddr *addr, net_socklen_t *len, struct net_in_addr ip, uint16_t port) {
    if (addr == nullptr || len == nullptr) {
        return;
    }
    // Swaps the port to network order; the cast drops the bits that the shift pushes above 16.
    // Port 8080 is 0x1F90, the OR gives 0x1F901F, and 0x901F is stored.
    struct net_sockaddr_in in = {NET_AF_INET, (uint16_t)(port >> 8 | port << 8), ip};
    struct net_sockaddr record;
    memset(&record, 0, sizeof record);
    memcpy(&record, &in, sizeof in);
    // Never writes past the caller's buffer. A short buffer gets a cut-off address, yet *len still
    // becomes the full sockaddr_in size, so a value larger than the one passed in reveals the cut.
    size_t n = *len < sizeof record ? *len : sizeof record;
    memcpy(addr, &record, n);
    *len = sizeof(struct net_sockaddr_in);
}

// A peer's address on the link: the board's own for loopback and any, others of 127.0.0.0/8 as they are;
// nothing outside the simulated network is reachable.
int route(struct net_in_addr dest, struct net_in_addr *out) {
    uint32_t v = net_in_addr_to_u32(&dest);
    if (v == LOOPBACK || v == 0) {
        return own_address(out) ? 0 : -ENETUNREACH;
    }
    if ((v >> 24) != 127) {
        return -ENETUNREACH;
    }
    *out = dest;
    return 0;
}

// A socket that talks or listens first takes the board's address (with the given port) on the link.
int ensure_bound(socket_entry *e, uint16_t port) {
    // The address is looked up on every call, so for a socket that is already bound this is a
    // check that its address still holds, and port is ignored. Connect, listen, accept and send
    // pass port 0.
    struct net_in_addr own;
    bool on_network = own_address(&own);
    if (e->bound) {
        // The station left the network (or got another address) since: the socket's address is gone.
        return on_network && memcmp(&own, &e->local, sizeof own) == 0 ? 0 : -ENETDOWN;
    }
    if (!on_network) {
        return -ENETUNREACH;
    }
    int r = host_socket_bind(e->handle, own, port);
    if (r == 0) {
        // Set only once the link has accepted the address, so after a failed bind a later call
        // tries again.
        e->bound = true;
        e->local = own;
    }
    return r;
}

// Applies the socket's non-blocking mode to a single transfer: with flags ZSOCK_MSG_PEEK (0x02) a
// non-blocking socket passes 0x42. A blocking socket keeps the caller's flags, which may ask for
// DONTWAIT themselves.
int with_dontwait(const socket_entry *e, int flags) {
    return e->nonblocking ? flags | ZSOCK_MSG_DONTWAIT : flags;
}

}  // namespace

int zsock_socket(int family, int type, int proto) {
    if (family != NET_AF_INET) {
        return fail(EAFNOSUPPORT);
    }
    if (type != NET_SOCK_STREAM && type != NET_SOCK_DGRAM && type != NET_SOCK_RAW) {
        return fail(EPROTOTYPE);
    }
    // Held from the search until the slot is filled, so two threads cannot claim the same
    // descriptor.
    std::lock_guard<std::mutex> hold(table_lock);
    for (int fd = 0; fd < ZSOCK_MAX_SOCKETS; fd++) {
        if (!table[fd].used) {
            // The link's socket is opened only after a free slot is found, so a full table leaves
            // no handle behind. If opening fails the slot stays free.
            int handle = host_socket_open(type, proto);
            if (handle < 0) {
                return fail(-handle);
            }
            table[fd] = socket_entry{true, false, false, {}, handle, type};
            return fd;
        }
    }
    return fail(ENFILE);
}

int zsock_close(int sock) {
    std::lock_guard<std::mutex> hold(table_lock);
    socket_entry *e = entry_of(sock);
    if (e == nullptr) {
        return fail(EBADF);
    }
    host_socket_close(e->handle);
    // Only the flag is cleared; the other fields keep old values until socket or accept overwrites
    // the whole entry.
    e->used = false;
    return 0;
}

int zsock_shutdown(int sock, int how) {
    socket_entry *e = entry_of(sock);
    if (e == nullptr) {
        return fail(EBADF);
    }
    // The three values are consecutive, 0 to 2, so a range check covers them; how then goes to the
    // link unchanged.
    if (how < ZSOCK_SHUT_RD || how > ZSOCK_SHUT_RDWR) {
        return fail(EINVAL);
    }
    int r = host_socket_shutdown(e->handle, how);
    return r < 0 ? fail(-r) : 0;
}

int zsock_bind(int sock, const struct net_sockaddr *addr, net_socklen_t addrlen) {
    socket_entry *e = entry_of(sock);
    if (e == nullptr) {
        return fail(EBADF);
    }
    struct net_in_addr ip, own;
    uint16_t port;
    int r = read_address(addr, addrlen, &ip, &port);
    if (r < 0) {
        return fail(-r);
    }
    // A socket is bound once. An earlier connect, listen or send has already bound it through
    // ensure_bound, so an explicit bind after one of those gets EINVAL too.
    if (e->bound) {
        return fail(EINVAL);
    }
    // Any, broadcast (to hear broadcasts), loopback and the station's own address all mean the board.
    uint32_t v = net_in_addr_to_u32(&ip);
    if (!own_address(&own)) {
        return fail(EADDRNOTAVAIL);
    }
    if (v != 0 && v != BROADCAST && v != LOOPBACK && memcmp(&ip, &own, sizeof ip) != 0) {
        return fail(EADDRNOTAVAIL);
    }
    // Only the port of the request is used from here; the link's socket gets the station's
    // address, whichever accepted form the caller gave.
    r = ensure_bound(e, port);
    return r < 0 ? fail(-r) : 0;
}

int zsock_listen(int sock, int backlog) {
    socket_entry *e = entry_of(sock);
    if (e == nullptr) {
        return fail(EBADF);
    }
    // Checked before ensure_bound, so a refused datagram or raw socket is not left bound.
    if (e->type != NET_SOCK_STREAM) {
        return fail(EOPNOTSUPP);
    }
    int r = ensure_bound(e, 0);
    if (r == 0) {
        // The link gets a backlog of at least 1, even when the caller passes 0 or a negative
        // number.
        r = host_socket_listen(e->handle, backlog < 1 ? 1 : backlog);
    }
    return r < 0 ? fail(-r) : 0;
}

int zsock_accept(int sock, struct net_sockaddr *addr, net_socklen_t *addrlen) {
    socket_entry *e = entry_of(sock);
    if (e == nullptr) {
        return fail(EBADF);
    }
    int r = ensure_bound(e, 0);
    if (r < 0) {
        return fail(-r);
    }
    std::lock_guard<std::mutex> hold(table_lock);
    // A slot is found before the connection is taken from the link, so an accepted connection has
    // a descriptor to go to.
    int fd = 0;
    while (fd < ZSOCK_MAX_SOCKETS && table[fd].used) {
        fd++;
    }
    if (fd == ZSOCK_MAX_SOCKETS) {
        // The connection waits in the backlog until a descriptor is free.
        return fail(e->nonblocking ? EAGAIN : ENFILE);
    }
    struct net_in_addr ip;
    uint16_t port;
    int handle = host_socket_accept(e->handle, &ip, &port);
    if (handle < 0) {
        return fail(-handle);
    }
    // The new socket starts blocking, whatever the listener's mode. It counts as bound, with the
    // listener's local address, so later calls on it fail with ENETDOWN once the station's address
    // changes.
    table[fd] = socket_entry{true, false, true, e->local, handle, NET_SOCK_STREAM};
    write_address(addr, addrlen, ip, port);
    return fd;
}

int zsock_connect(int sock, const struct net_sockaddr *addr, net_socklen_t addrlen) {
    socket_entry *e = entry_of(sock);
    if (e == nullptr) {
        return fail(EBADF);
    }
    struct net_in_addr ip;
    uint16_t port;
    int r = read_address(addr, addrlen, &ip, &port);
    // Each step runs only if the one before succeeded: parse, route, bind, connect. An unreachable
    // peer therefore leaves the socket unbound, but a connect that fails on the link leaves it
    // bound.
    if (r == 0) {
        r = route(ip, &ip);
    }
    if (r == 0) {
        r = ensure_bound(e, 0);
    }
    if (r == 0) {
        r = host_socket_connect(e->handle, ip, port);
    }
    return r < 0 ? fail(-r) : 0;
}

ssize_t zsock_send(int sock, const void *buf, size_t len, int flags) {
    return zsock_sendto(sock, buf, len, flags, nullptr, 0);
}

ssize_t zsock_sendto(int sock, const void *buf, size_t len, int flags, const struct net_sockaddr *dest,
                     net_socklen_t addrlen) {
    socket_entry *e = entry_of(sock);
    if (e == nullptr) {
        return fail(EBADF);
    }
    struct net_in_addr ip;
    uint16_t port = 0;
    int r = 0;
    // A stream socket ignores dest, so an address given with it is not even checked. Other types
    // have theirs parsed and routed before the socket is bound.
    if (dest != nullptr && e->type != NET_SOCK_STREAM) {
        r = read_address(dest, addrlen, &ip, &port);
        if (r == 0) {
            r = route(ip, &ip);
        }
    }
    if (r == 0) {
        r = ensure_bound(e, 0);
    }
    if (r < 0) {
        return fail(-r);
    }
    // Without a destination in use the link gets a null address, so the uninitialized ip is never
    // read.
    int32_t n = host_socket_sendto(e->handle, buf, len, with_dontwait(e, flags),
                                   dest != nullptr && e->type != NET_SOCK_STREAM ? &ip : nullptr, port);
    return n < 0 ? fail(-n) : n;
}

ssize_t zsock_recv(int sock, void *buf, size_t len, int flags) {
    return zsock_recvfrom(sock, buf, len, flags, nullptr, nullptr);
}

ssize_t zsock_recvfrom(int sock, void *buf, size_t len, int flags, struct net_sockaddr *src, net_socklen_t *addrlen) {
    socket_entry *e = entry_of(sock);
    if (e == nullptr) {
        return fail(EBADF);
    }
    // Receiving never binds. A bound socket is only checked against the station's current address;
    // an unbound stream has no peer to read from, while an unbound datagram or raw socket goes
    // straight to the link.
    if (e->bound) {
        int r = ensure_bound(e, 0);
        if (r < 0) {
            return fail(-r);
        }
    } else if (e->type == NET_SOCK_STREAM) {
        return fail(ENOTCONN);
    }
    struct net_in_addr ip = {};
    uint16_t port = 0;
    int32_t n = host_socket_recvfrom(e->handle, buf, len, with_dontwait(e, flags), &ip, &port);
    if (n < 0) {
        return fail(-n);
    }
    write_address(src, addrlen, ip, port);
    return n;
}

int zsock_setsockopt(int sock, int level, int optname, const void *optval, net_socklen_t optlen) {
    socket_entry *e = entry_of(sock);
    if (e == nullptr) {
        return fail(EBADF);
    }
    if (optval == nullptr) {
        return fail(EINVAL);
    }
    int r = host_socket_setsockopt(e->handle, level, optname, optval, optlen);
    return r < 0 ? fail(-r) : 0;
}

int zsock_getsockopt(int sock, int level, int optname, void *optval, net_socklen_t *optlen) {
    socket_entry *e = entry_of(sock);
    if (e == nullptr) {
        return fail(EBADF);
    }
    if (optval == nullptr || optlen == nullptr) {
        return fail(EINVAL);
    }
    // The link takes the length as a uint32_t, so it passes through a local: the buffer's size
    // goes in and the link's value comes back.
    uint32_t len = *optlen;
    int r = host_socket_getsockopt(e->handle, level, optname, optval, &len);
    *optlen = len;
    return r < 0 ? fail(-r) : 0;
}

int zsock_getsockname(int sock, struct net_sockaddr *addr, net_socklen_t *addrlen) {
    socket_entry *e = entry_of(sock);
    if (e == nullptr) {
        return fail(EBADF);
    }
    struct net_in_addr ip = {};
    uint16_t port = 0;
    if (e->bound) {
        int r = host_socket_local_address(e->handle, &ip, &port);
        if (r < 0) {
            return fail(-r);
        }
    }
    write_address(addr, addrlen, ip, port);
    return 0;
}

int zsock_fcntl(int sock, int cmd, int flags) {
    socket_entry *e = entry_of(sock);
    if (e == nullptr) {
        return fail(EBADF);
    }
    if (cmd == ZVFS_F_GETFL) {
        return e->nonblocking ? ZVFS_O_NONBLOCK : 0;
    }
    if (cmd != ZVFS_F_SETFL) {
        return fail(EINVAL);
    }
    // ZVFS_O_NONBLOCK is the one bit looked at; others are ignored without an error.
    bool nonblocking = (flags & ZVFS_O_NONBLOCK) != 0;
    int r = host_socket_set_nonblocking(e->handle, nonblocking);
    if (r < 0) {
        return fail(-r);
    }
    // Updated after the link has agreed, so a failed change leaves F_GETFL reporting the old mode.
    e->nonblocking = nonblocking;
    return 0;
}

int zvfs_poll(struct zsock_pollfd *fds, int nfds, int timeout) {
    if (nfds < 0 || nfds > ZSOCK_MAX_SOCKETS || (nfds > 0 && fds == nullptr)) {
        return fail(EINVAL);
    }
    // The limit on nfds above keeps this array from overflowing, even when a descriptor is listed
    // twice, since each listing takes its own element.
    host_socket_poll_t entries[ZSOCK_MAX_SOCKETS];
    int n = 0, invalid = 0;
    for (int i = 0; i < nfds; i++) {
        fds[i].revents = 0;
        if (fds[i].fd < 0) {
            continue;
        }
        socket_entry *e = entry_of(fds[i].fd);
        if (e == nullptr) {
            fds[i].revents = ZSOCK_POLLNVAL;
            invalid++;
            continue;
        }
        // Valid descriptors are packed together without gaps, and only POLLIN and POLLOUT are
        // passed on as requested events.
        entries[n++] = host_socket_poll_t{e->handle, (short)(fds[i].events & (ZSOCK_POLLIN | ZSOCK_POLLOUT)), 0};
    }
    // An invalid descriptor is already a result to report, so the link is polled without waiting.
    int r = host_socket_poll(entries, n, invalid > 0 ? 0 : timeout);
    if (r < 0) {
        return fail(-r);
    }
    n = 0;
    for (int i = 0; i < nfds; i++) {
        // Walks the array in the same order and skips what the first loop skipped, so n matches
        // the packed entries. With fds 3, -1, 9, 5 and 3 and 5 open, entries 0 and 1 go back to
        // positions 0 and 3.
        if (fds[i].fd >= 0 && fds[i].revents == 0) {
            fds[i].revents = entries[n++].revents;
        }
    }
    int ready = 0;
    for (int i = 0; i < nfds; i++) {
        // Counted afresh instead of using the link's result, because POLLNVAL entries count as
        // ready too.
        ready += fds[i].revents != 0;
    }
    return ready;
}
