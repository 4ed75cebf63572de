// Sockets over the stack's non-blocking descriptors: every wait is made of cycles that run the queued
// background work, then try once, so USB, the display and the workflow stay serviced while a program
// waits. Between tries a cycle waits at most a millisecond in the stack's poll for the socket itself, which
// answers at once when the socket becomes ready and leaves the host's processor free otherwise.
#include "shared-bindings/socketpool/Socket.h"
#include <string.h>
#include "platform/errno_codes.h"
#include "platform/kernel.h"
#include "platform/net/socket.h"
#include "py/gc.h"
#include "py/objtuple.h"
#include "py/qnhal.h"
#include "py/runtime.h"
#include "ports/zephyr-kv/common-hal/socketpool/resolve.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/workflow.h"

namespace {

const int CYCLE_WAIT_MS = 1;
const int CONNECT_SLICE_MS = 100;

void make_nonblocking(int fd) {
    zsock_fcntl(fd, ZVFS_F_SETFL, ZVFS_O_NONBLOCK);
}

// A wait's clock: late once timeout_ms have passed since the start, never for 0 or forever. The clock
// counts whole milliseconds, so a difference of timeout_ms may be up to one short of it: only a larger
// difference proves the whole time-out has passed.
struct wait_clock {
    uint64_t start;
    uint32_t timeout_ms;
    explicit wait_clock(uint32_t timeout) : start(supervisor_ticks_ms64()), timeout_ms(timeout) {}
    bool late() const {
        return timeout_ms != 0 && timeout_ms != SOCKETPOOL_WAIT_FOREVER &&
               supervisor_ticks_ms64() - start > timeout_ms;
    }
};

// Between two tries: until the socket is ready for events, at most a moment.
void pause_for(int fd, short events) {
    struct zsock_pollfd entry = {fd, events, 0};
    zvfs_poll(&entry, 1, CYCLE_WAIT_MS);
}

// After a try to receive or accept that failed with err: 0 to try again (after a pause for input), else the
// wait's result: the error, EAGAIN when it may not wait (or Ctrl-C is pending), ETIMEDOUT when late.
int after_failed_try(const socketpool_socket_obj_t *self, int err, bool late) {
    if (err != EAGAIN) {
        return -err;
    }
    if (self->timeout_ms == 0 || qn_hal_is_interrupted()) {
        return -EAGAIN;
    }
    if (late) {
        return -ETIMEDOUT;
    }
    pause_for(self->num, ZSOCK_POLLIN);
    return 0;
}

// A wait that ended because Ctrl-C (or a reload) is pending raises that, not the error the wait gave up
// with; any other failure is the OSError of its number.
QN_NORETURN void raise_wait_failure(int err) {
    if (qn_hal_is_interrupted()) {
        qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
    }
    qn_raise_OSError(err);
}

}  // namespace

qn_obj_t socketpool_sockaddr_to_tuple(const struct net_sockaddr *addr) {
    char text[48];
    struct net_sockaddr_in in;
    memcpy(&in, addr, sizeof in);
    if (net_addr_ntop(addr->sa_family, &in.sin_addr, text, sizeof text) == nullptr) {
        text[0] = '\0';
    }
    qn_obj_t items[2] = {qn_obj_new_str(text, strlen(text)),
                         QN_OBJ_NEW_SMALL_INT((uint16_t)(in.sin_port >> 8 | in.sin_port << 8))};
    return qn_obj_new_tuple(2, items);
}

bool socketpool_socket(socketpool_socketpool_obj_t *pool, int family, int type, int proto,
                       socketpool_socket_obj_t *sock) {
    (void)family;  // callers made sure it is IPv4
    if (type == NET_SOCK_STREAM || type == NET_SOCK_DGRAM) {
        proto = 0;
    } else {
        type = NET_SOCK_RAW;
    }
    sock->family = NET_AF_INET;
    sock->ipproto = proto;
    sock->type = type;
    sock->pool = pool;
    sock->connected = false;
    sock->ssl_socket = QN_OBJ_NULL;
    sock->timeout_ms = SOCKETPOOL_WAIT_FOREVER;
    int fd = zsock_socket(NET_AF_INET, type, proto);
    if (fd < 0) {
        sock->num = -1;
        return false;
    }
    sock->num = fd;
    int one = 1;
    zsock_setsockopt(fd, ZSOCK_SOL_SOCKET, ZSOCK_SO_REUSEADDR, &one, sizeof one);
    make_nonblocking(fd);
    return true;
}

socketpool_socket_obj_t *common_hal_socketpool_socket(socketpool_socketpool_obj_t *pool, qn_int_t family,
                                                      qn_int_t type, qn_int_t proto) {
    if (family != SOCKETPOOL_AF_INET) {
        qn_raise_NotImplementedError(QN_ERROR_TEXT("Unsupported socket type"));
    }
    socketpool_socket_obj_t *sock = qn_obj_malloc_with_finaliser(socketpool_socket_obj_t, &socketpool_socket_type);
    sock->num = -1;
    bool made = socketpool_socket(pool, (int)family, (int)type, (int)proto, sock);
    if (!made && errno == ENFILE) {
        // Sockets a program dropped without closing hold descriptors until collected: collect, try again.
        gc_collect();
        made = socketpool_socket(pool, (int)family, (int)type, (int)proto, sock);
    }
    if (!made) {
        int err = errno;
        if (err == ENFILE || err == EMFILE || err == ENOMEM || err == ENOBUFS) {
            qn_raise_RuntimeError(QN_ERROR_TEXT("Out of sockets"));
        }
        qn_raise_OSError(err);  // the stack refuses the kind of socket (a raw one without the right)
    }
    return sock;
}

void socketpool_socket_reset(socketpool_socket_obj_t *sock) {
    if (sock->base.type != &socketpool_socket_type) {
        sock->base.type = &socketpool_socket_type;
        sock->connected = false;
        sock->num = -1;
    }
}

void socketpool_socket_move(socketpool_socket_obj_t *from, socketpool_socket_obj_t *to) {
    *to = *from;
    from->num = -1;
    from->connected = false;
}

int socketpool_socket_accept(socketpool_socket_obj_t *self, qn_obj_t *peer_out, socketpool_socket_obj_t *accepted) {
    wait_clock clock(self->timeout_ms);
    for (;;) {
        bool late = clock.late();
        background_callback_run_all();
        struct net_sockaddr addr;
        net_socklen_t len = sizeof addr;
        int fd = zsock_accept(self->num, &addr, &len);
        if (fd >= 0) {
            make_nonblocking(fd);
            if (accepted != nullptr) {
                accepted->num = fd;
                accepted->pool = self->pool;
                accepted->connected = true;
                accepted->type = self->type;
            }
            if (peer_out != nullptr) {
                *peer_out = socketpool_sockaddr_to_tuple(&addr);
            }
            return fd;
        }
        int r = after_failed_try(self, errno, late);
        if (r < 0) {
            return r;
        }
    }
}

socketpool_socket_obj_t *common_hal_socketpool_socket_accept(socketpool_socket_obj_t *self, qn_obj_t *peer_out) {
    // A closed socket until the accept worked, so that finalising a failed one does nothing; the
    // descriptor is stored before the peer's address is made, which may run out of memory.
    socketpool_socket_obj_t *sock = qn_obj_malloc_with_finaliser(socketpool_socket_obj_t, &socketpool_socket_type);
    sock->num = -1;
    sock->family = 0;
    sock->ipproto = 0;
    sock->ssl_socket = QN_OBJ_NULL;
    sock->timeout_ms = 0;  // an accepted socket starts non-blocking, whatever the listener's time-out
    int fd = socketpool_socket_accept(self, peer_out, sock);
    if (fd < 0) {
        raise_wait_failure(-fd);
    }
    return sock;
}

int common_hal_socketpool_socket_bind(socketpool_socket_obj_t *self, const char *host, size_t hostlen, uint32_t port) {
    struct net_sockaddr addr;
    memset(&addr, 0, sizeof addr);
    struct net_sockaddr_in in = {(uint16_t)self->family, (uint16_t)((port >> 8 | port << 8) & 0xffff), {{0, 0, 0, 0}}};
    if (hostlen == 11 && memcmp(host, "<broadcast>", 11) == 0) {
        in.sin_addr = net_in_addr_from_u32(0xffffffff);
    }
    memcpy(&addr, &in, sizeof in);
    if (hostlen != 0 && !(hostlen == 11 && memcmp(host, "<broadcast>", 11) == 0)) {
        socketpool_resolve_host_or_throw(self->family, self->type, host, hostlen, port, &addr);
    }
    return zsock_bind(self->num, &addr, sizeof addr) < 0 ? errno : 0;
}

bool common_hal_socketpool_socket_listen(socketpool_socket_obj_t *self, int backlog) {
    return zsock_listen(self->num, backlog) == 0;
}

void common_hal_socketpool_socket_connect(socketpool_socket_obj_t *self, const char *host, size_t hostlen,
                                          uint32_t port) {
    struct net_sockaddr addr;
    socketpool_resolve_host_or_throw(self->family, self->type, host, hostlen, port, &addr);
    if (zsock_connect(self->num, &addr, sizeof addr) == 0) {
        self->connected = true;
        return;
    }
    if (errno != EINPROGRESS) {
        qn_raise_OSError(errno);
    }
    // The budget is counted in poll slices. Waiting forever is made of slices too, so Ctrl-C is seen.
    uint32_t budget = self->timeout_ms;
    for (;;) {
        if (budget == 0) {
            qn_raise_OSError(ETIMEDOUT);
        }
        background_callback_run_all();
        if (qn_hal_is_interrupted()) {
            return;  // not connected; the interpreter raises what is pending
        }
        struct zsock_pollfd entry = {self->num, ZSOCK_POLLOUT, 0};
        int slice = budget < (uint32_t)CONNECT_SLICE_MS ? (int)budget : CONNECT_SLICE_MS;
        int r = zvfs_poll(&entry, 1, slice);
        if (r < 0) {
            qn_raise_OSError(errno);
        }
        if (r == 0) {
            if (self->timeout_ms != SOCKETPOOL_WAIT_FOREVER) {
                budget = budget < (uint32_t)CONNECT_SLICE_MS ? 0 : budget - CONNECT_SLICE_MS;
            }
            continue;
        }
        int err = 0;
        net_socklen_t len = sizeof err;
        if (zsock_getsockopt(self->num, ZSOCK_SOL_SOCKET, ZSOCK_SO_ERROR, &err, &len) < 0) {
            qn_raise_OSError(errno);
        }
        if (err != 0) {
            qn_raise_OSError(err);
        }
        self->connected = true;
        return;
    }
}

int socketpool_socket_recv_into(socketpool_socket_obj_t *self, uint8_t *buf, qn_uint_t len) {
    if (self->num == -1) {
        return -EBADF;
    }
    wait_clock clock(self->timeout_ms);
    for (;;) {
        bool late = clock.late();
        background_callback_run_all();
        ssize_t n = zsock_recvfrom(self->num, buf, len, ZSOCK_MSG_DONTWAIT, nullptr, nullptr);
        if (n > 0) {
            return (int)n;
        }
        if (n == 0) {
            // The peer closed: a non-blocking socket says so, a waiting one reads the end of the stream.
            if (self->timeout_ms == 0) {
                self->connected = false;
                return -ENOTCONN;
            }
            return 0;
        }
        int r = after_failed_try(self, errno, late);
        if (r < 0) {
            return r;
        }
    }
}

qn_uint_t common_hal_socketpool_socket_recv_into(socketpool_socket_obj_t *self, uint8_t *buf, qn_uint_t len) {
    int n = socketpool_socket_recv_into(self, buf, len);
    if (n < 0) {
        raise_wait_failure(-n);
    }
    return (qn_uint_t)n;
}

qn_uint_t common_hal_socketpool_socket_recvfrom_into(socketpool_socket_obj_t *self, uint8_t *buf, qn_uint_t len,
                                                     qn_obj_t *source_out) {
    wait_clock clock(self->timeout_ms);
    for (;;) {
        bool late = clock.late();
        background_callback_run_all();
        struct net_sockaddr addr;
        net_socklen_t addr_len = sizeof addr;
        ssize_t n = zsock_recvfrom(self->num, buf, len, ZSOCK_MSG_DONTWAIT, &addr, &addr_len);
        if (n >= 0) {
            *source_out = socketpool_sockaddr_to_tuple(&addr);
            return (qn_uint_t)n;
        }
        int r = after_failed_try(self, errno, late);
        if (r < 0) {
            raise_wait_failure(-r);
        }
    }
}

int socketpool_socket_send(socketpool_socket_obj_t *self, const uint8_t *buf, qn_uint_t len) {
    ssize_t n = zsock_sendto(self->num, buf, len, 0, nullptr, 0);
    if (n >= 0) {
        return (int)n;
    }
    int err = errno;
    if (err == ECONNRESET || err == ENOTCONN) {
        self->connected = false;
    }
    return -err;
}

static void check_can_send(socketpool_socket_obj_t *self) {
    if (self->num == -1) {
        qn_raise_OSError(EBADF);
    }
    if (!self->connected) {
        qn_raise_BrokenPipeError();
    }
}

qn_uint_t common_hal_socketpool_socket_send(socketpool_socket_obj_t *self, const uint8_t *buf, qn_uint_t len) {
    check_can_send(self);
    int n = socketpool_socket_send(self, buf, len);
    if (n < 0) {
        qn_raise_OSError(-n);
    }
    return (qn_uint_t)n;
}

void common_hal_socketpool_socket_sendall(socketpool_socket_obj_t *self, const uint8_t *buf, qn_uint_t len) {
    check_can_send(self);
    wait_clock clock(self->timeout_ms);
    while (len > 0) {
        bool late = clock.late();
        int n = socketpool_socket_send(self, buf, len);
        if (n == -EAGAIN) {
            // The send buffer is full: wait for room within the time-out, as the socket's waits do.
            if (self->timeout_ms == 0 || late) {
                qn_raise_OSError(self->timeout_ms == 0 ? EAGAIN : ETIMEDOUT);
            }
            pause_for(self->num, ZSOCK_POLLOUT);
            n = 0;
        } else if (n < 0) {
            qn_raise_OSError(-n);
        }
        buf += n;
        len -= (qn_uint_t)n;
        if (len > 0) {
            background_callback_run_all();
            if (qn_hal_is_interrupted()) {
                return;  // the interpreter raises what is pending
            }
        }
    }
}

qn_uint_t common_hal_socketpool_socket_sendto(socketpool_socket_obj_t *self, const char *host, size_t hostlen,
                                              uint32_t port, const uint8_t *buf, qn_uint_t len) {
    if (self->num == -1) {
        qn_raise_OSError(EBADF);
    }
    struct net_sockaddr addr;
    socketpool_resolve_host_or_throw(self->family, self->type, host, hostlen, port, &addr);
    ssize_t n = zsock_sendto(self->num, buf, len, 0, &addr, sizeof addr);
    if (n < 0) {
        qn_raise_BrokenPipeError();
    }
    return (qn_uint_t)n;
}

void common_hal_socketpool_socket_settimeout(socketpool_socket_obj_t *self, uint32_t timeout_ms) {
    self->timeout_ms = timeout_ms;
}

int common_hal_socketpool_socket_setsockopt(socketpool_socket_obj_t *self, int level, int optname, const void *value,
                                            size_t optlen) {
    if (level == SOCKETPOOL_SOL_SOCKET || level == ZSOCK_SOL_SOCKET) {
        level = ZSOCK_SOL_SOCKET;
        if (optname == SOCKETPOOL_SO_REUSEADDR) {
            optname = ZSOCK_SO_REUSEADDR;
        }
    }
    return zsock_setsockopt(self->num, level, optname, value, (net_socklen_t)optlen) < 0 ? -errno : 0;
}

void socketpool_socket_close(socketpool_socket_obj_t *self) {
    self->connected = false;
    if (self->num >= 0) {
        zsock_shutdown(self->num, ZSOCK_SHUT_RDWR);
        zsock_close(self->num);
    }
    self->num = -1;
}

void common_hal_socketpool_socket_close(socketpool_socket_obj_t *self) {
    socketpool_socket_close(self);
}

bool common_hal_socketpool_socket_get_closed(socketpool_socket_obj_t *self) {
    return self->num < 0;
}

bool common_hal_socketpool_socket_get_connected(socketpool_socket_obj_t *self) {
    return self->connected;
}

int common_hal_socketpool_socket_get_type(socketpool_socket_obj_t *self) {
    return self->type;
}

static bool poll_now(socketpool_socket_obj_t *self, short events) {
    struct zsock_pollfd entry = {self->num, events, 0};
    return zvfs_poll(&entry, 1, 0) > 0;
}

bool common_hal_socketpool_readable(socketpool_socket_obj_t *self) {
    return poll_now(self, ZSOCK_POLLIN);
}

bool common_hal_socketpool_writable(socketpool_socket_obj_t *self) {
    return poll_now(self, ZSOCK_POLLOUT);
}

static struct k_work_delayable poll_work;
static bool poll_work_ready;

static void socketpool_poll_work_handler(struct k_work *work) {
    (void)work;
    supervisor_workflow_request_background();
}

void socketpool_socket_poll_resume(void) {
    unsigned key = irq_lock();
    if (!poll_work_ready) {
        k_work_init_delayable(&poll_work, socketpool_poll_work_handler);
        poll_work_ready = true;
    }
    irq_unlock(key);
    k_work_schedule(&poll_work, K_TICKS(100));  // 10 ms; a pending wake-up is not moved
}

static void socket_user_reset(void) {}

void socketpool_user_reset(void) {
    socket_user_reset();
}
