// The simulated board's network link: real Linux sockets on the loopback range, with the board's numbers
// translated both ways. Only the options the board's stack knows reach the host; every socket is closed
// on exec (a simulated reset) and never raises SIGPIPE.
#include "platform/net/host_socket.h"
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>
#include "platform/net/socket.h"
#include "sim/host_errno.h"

namespace {

// Wraps Linux socket calls so that the board's stack sees its own numbers: flags, options, poll
// events and errno values are mapped on the way in or out, while a handle is simply the host file
// descriptor. Failing host calls return a negative board errno through failed, which reads errno
// and so must run before another library call can overwrite it. Addresses pass through
// host_address and board_address, which copy the four bytes as they are and convert just the port.
// No state is kept here; whoever opened or accepted a handle must close it.
int failed(void) {
    return -sim_board_errno(errno);
}

struct sockaddr_in host_address(struct net_in_addr addr, uint16_t port) {
    struct sockaddr_in in;
    memset(&in, 0, sizeof in);
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    memcpy(&in.sin_addr, addr.s4_addr, 4);
    return in;
}

// Either output may be null when the caller does not want it.
void board_address(const struct sockaddr_in &in, struct net_in_addr *addr, uint16_t *port) {
    if (addr != nullptr) {
        memcpy(addr->s4_addr, &in.sin_addr, 4);
    }
    if (port != nullptr) {
        *port = ntohs(in.sin_port);
    }
}

// With MSG_NOSIGNAL a send to a closed connection fails with EPIPE instead of ending the
// simulator. Flags other than the three tested here are dropped.
int host_flags(int flags) {
    return MSG_NOSIGNAL | ((flags & ZSOCK_MSG_PEEK) ? MSG_PEEK : 0) | ((flags & ZSOCK_MSG_DONTWAIT) ? MSG_DONTWAIT : 0) |
           ((flags & ZSOCK_MSG_WAITALL) ? MSG_WAITALL : 0);
}

struct option_map {
    int level, name;            // the board's
    int host_level, host_name;  // the PC's
};
// Doubles as the list of supported options: one without a row is refused with ENOPROTOOPT. A new
// option needs just a row, unless its value needs translating too, as SO_ERROR does.
const option_map options[] = {
    {ZSOCK_SOL_SOCKET, ZSOCK_SO_REUSEADDR, SOL_SOCKET, SO_REUSEADDR},
    {ZSOCK_SOL_SOCKET, ZSOCK_SO_TYPE, SOL_SOCKET, SO_TYPE},
    {ZSOCK_SOL_SOCKET, ZSOCK_SO_ERROR, SOL_SOCKET, SO_ERROR},
    {ZSOCK_SOL_SOCKET, ZSOCK_SO_BROADCAST, SOL_SOCKET, SO_BROADCAST},
    {ZSOCK_SOL_SOCKET, ZSOCK_SO_SNDBUF, SOL_SOCKET, SO_SNDBUF},
    {ZSOCK_SOL_SOCKET, ZSOCK_SO_RCVBUF, SOL_SOCKET, SO_RCVBUF},
    {ZSOCK_SOL_SOCKET, ZSOCK_SO_KEEPALIVE, SOL_SOCKET, SO_KEEPALIVE},
    {NET_IPPROTO_TCP, ZSOCK_TCP_NODELAY, IPPROTO_TCP, TCP_NODELAY},
    {NET_IPPROTO_IP, ZSOCK_IP_TOS, IPPROTO_IP, IP_TOS},
    {NET_IPPROTO_IP, ZSOCK_IP_TTL, IPPROTO_IP, IP_TTL},
    {NET_IPPROTO_IP, ZSOCK_IP_MULTICAST_TTL, IPPROTO_IP, IP_MULTICAST_TTL},
    {NET_IPPROTO_IP, ZSOCK_IP_MULTICAST_LOOP, IPPROTO_IP, IP_MULTICAST_LOOP},
};

const option_map *find_option(int level, int name) {
    for (const option_map &o : options) {
        if (o.level == level && o.name == name) {
            return &o;
        }
    }
    return nullptr;
}

}  // namespace

int host_socket_open(int type, int proto) {
    // Types other than stream and datagram become raw sockets; proto goes to the host unchanged.
    int host_type = type == NET_SOCK_STREAM ? SOCK_STREAM : type == NET_SOCK_DGRAM ? SOCK_DGRAM : SOCK_RAW;
    int fd = socket(AF_INET, host_type | SOCK_CLOEXEC, proto);
    return fd < 0 ? failed() : fd;
}

void host_socket_close(int handle) {
    close(handle);
}

int host_socket_set_nonblocking(int handle, bool nonblocking) {
    int flags = fcntl(handle, F_GETFL);
    if (flags < 0 || fcntl(handle, F_SETFL, nonblocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) < 0) {
        return failed();
    }
    return 0;
}

int host_socket_bind(int handle, struct net_in_addr addr, uint16_t port) {
    struct sockaddr_in in = host_address(addr, port);
    return bind(handle, (struct sockaddr *)&in, sizeof in) < 0 ? failed() : 0;
}

int host_socket_listen(int handle, int backlog) {
    return listen(handle, backlog) < 0 ? failed() : 0;
}

int host_socket_accept(int handle, struct net_in_addr *addr, uint16_t *port) {
    struct sockaddr_in in;
    socklen_t len = sizeof in;
    // An accepted socket does not inherit close-on-exec from the listener, so the flag is asked
    // for again.
    int fd = accept4(handle, (struct sockaddr *)&in, &len, SOCK_CLOEXEC);
    if (fd < 0) {
        return failed();
    }
    board_address(in, addr, port);
    return fd;
}

int host_socket_connect(int handle, struct net_in_addr addr, uint16_t port) {
    struct sockaddr_in in = host_address(addr, port);
    // On a non-blocking socket, a connection still being set up comes back as the board's number
    // for EINPROGRESS, not as 0.
    return connect(handle, (struct sockaddr *)&in, sizeof in) < 0 ? failed() : 0;
}

int32_t host_socket_sendto(int handle, const void *buf, size_t len, int flags, const struct net_in_addr *dest,
                           uint16_t port) {
    ssize_t n;
    if (dest != nullptr) {
        struct sockaddr_in in = host_address(*dest, port);
        n = sendto(handle, buf, len, host_flags(flags), (struct sockaddr *)&in, sizeof in);
    } else {
        n = send(handle, buf, len, host_flags(flags));
    }
    return n < 0 ? failed() : (int32_t)n;
}

int32_t host_socket_recvfrom(int handle, void *buf, size_t len, int flags, struct net_in_addr *src, uint16_t *port) {
    struct sockaddr_in in;
    // A connected stream socket may leave the address unfilled; zeroing makes the caller see zeros
    // instead of leftover stack contents.
    memset(&in, 0, sizeof in);
    socklen_t in_len = sizeof in;
    // MSG_NOSIGNAL concerns sending, so it is masked out again here.
    ssize_t n = recvfrom(handle, buf, len, host_flags(flags) & ~MSG_NOSIGNAL, (struct sockaddr *)&in, &in_len);
    if (n < 0) {
        return failed();
    }
    board_address(in, src, port);
    return (int32_t)n;
}

int host_socket_shutdown(int handle, int how) {
    int host_how = how == ZSOCK_SHUT_RD ? SHUT_RD : how == ZSOCK_SHUT_WR ? SHUT_WR : SHUT_RDWR;
    // A socket that never connected has nothing to shut down; the board's stack does not complain.
    return shutdown(handle, host_how) < 0 && errno != ENOTCONN ? failed() : 0;
}

int host_socket_setsockopt(int handle, int level, int optname, const void *value, uint32_t len) {
    const option_map *o = find_option(level, optname);
    // SO_TYPE and SO_ERROR can be read but not set.
    if (o == nullptr || o->host_name == SO_TYPE || o->host_name == SO_ERROR) {
        return -sim_board_errno(ENOPROTOOPT);
    }
    return setsockopt(handle, o->host_level, o->host_name, value, len) < 0 ? failed() : 0;
}

int host_socket_getsockopt(int handle, int level, int optname, void *value, uint32_t *len) {
    const option_map *o = find_option(level, optname);
    if (o == nullptr) {
        return -sim_board_errno(ENOPROTOOPT);
    }
    socklen_t host_len = *len;
    if (getsockopt(handle, o->host_level, o->host_name, value, &host_len) < 0) {
        return failed();
    }
    *len = host_len;
    // The value itself is an errno here, so it needs translating like a return code; 0 means no
    // pending error and stays 0. Copying through err avoids assuming that value is aligned for an
    // int.
    if (o->host_name == SO_ERROR && host_len == sizeof(int)) {
        int err;
        memcpy(&err, value, sizeof err);
        err = err != 0 ? sim_board_errno(err) : 0;
        memcpy(value, &err, sizeof err);
    }
    return 0;
}

int host_socket_local_address(int handle, struct net_in_addr *addr, uint16_t *port) {
    struct sockaddr_in in;
    socklen_t len = sizeof in;
    if (getsockname(handle, (struct sockaddr *)&in, &len) < 0) {
        return failed();
    }
    board_address(in, addr, port);
    return 0;
}

int host_socket_poll(host_socket_poll_t *entries, int n, int timeout_ms) {
    struct pollfd fds[ZSOCK_MAX_SOCKETS];
    // fds has a fixed size, so a longer list is refused before anything is filled in.
    if (n > ZSOCK_MAX_SOCKETS) {
        return -sim_board_errno(EINVAL);
    }
    for (int i = 0; i < n; i++) {
        fds[i].fd = entries[i].handle;
        fds[i].events = (short)(((entries[i].events & ZSOCK_POLLIN) ? POLLIN : 0) |
                                ((entries[i].events & ZSOCK_POLLOUT) ? POLLOUT : 0));
        fds[i].revents = 0;
    }
    int r;
    // A host signal that interrupts the wait must not show up on the board, so poll is called
    // again, with the full timeout_ms each time.
    do {
        r = poll(fds, (nfds_t)n, timeout_ms);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        return failed();
    }
    for (int i = 0; i < n; i++) {
        short e = fds[i].revents;
        entries[i].revents = (short)(((e & POLLIN) ? ZSOCK_POLLIN : 0) | ((e & POLLOUT) ? ZSOCK_POLLOUT : 0) |
                                     ((e & POLLERR) ? ZSOCK_POLLERR : 0) | ((e & POLLHUP) ? ZSOCK_POLLHUP : 0));
    }
    return r;
}
