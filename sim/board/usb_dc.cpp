// The board's USB device controller: with --usbip a USB/IP server whose imported connection carries the
// host's transfers to the device stack's handlers, on the connection's thread (the USB stack's thread);
// without it the cable is unplugged. Relies on POSIX sockets, poll, eventfd and threads.
#include "platform/usb_dc.h"
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include "sim/usbip_server.h"
#include "sim/usbip_session.h"

// How often a connection with waiting transfers looks again when nothing wakes it.
#define RETRY_MS 10

static const usb_dc_handlers_t *attached;  // atomic
static pthread_mutex_t stack_lock = PTHREAD_MUTEX_INITIALIZER;  // one caller of the stack at a time
static int wake_fd = -1;
static bool import_taken;  // atomic: one peer has the device

void usb_dc_attach(const usb_dc_handlers_t *handlers) { __atomic_store_n(&attached, handlers, __ATOMIC_SEQ_CST); }

void usb_dc_ep_ready(uint8_t ep) {
    if (wake_fd >= 0) {
        uint64_t one = 1;
        (void)!write(wake_fd, &one, sizeof one);
    }
}

bool usb_dc_detects_vbus(void) { return false; }

static void write_all(void *ctx, const uint8_t *data, size_t len) {
    int fd = *(int *)ctx;
    while (len > 0) {
        ssize_t n = send(fd, data, len, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // the peer is gone; the read side ends the connection
        }
        data += n;
        len -= (size_t)n;
    }
}

static void *serve_connection(void *arg) {
    int fd = (int)(intptr_t)arg;
    usbip_session_t *s = usbip_session_new(write_all, &fd);
    bool imported = false;
    uint8_t buf[16384];
    for (bool open = s != nullptr; open;) {
        struct pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        poll(p, 2, RETRY_MS);
        if (p[1].revents & POLLIN) {
            uint64_t count;
            (void)!read(wake_fd, &count, sizeof count);
        }
        pthread_mutex_lock(&stack_lock);
        const usb_dc_handlers_t *dev = __atomic_load_n(&attached, __ATOMIC_SEQ_CST);
        // While one peer has the device imported, the others see none (their import is refused).
        bool taken = __atomic_load_n(&import_taken, __ATOMIC_SEQ_CST);
        usbip_session_set_device(s, taken && !imported ? nullptr : dev);
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            open = n > 0 && usbip_session_feed(s, buf, (size_t)n);
            if (open && !imported && usbip_session_imported(s)) {
                imported = true;
                __atomic_store_n(&import_taken, true, __ATOMIC_SEQ_CST);
            }
        }
        if (open) {
            usbip_session_poll(s);
        }
        if (!open && imported && dev != nullptr) {
            dev->bus_reset(false);  // the host went away: unplugged
        }
        pthread_mutex_unlock(&stack_lock);
    }
    if (imported) {
        __atomic_store_n(&import_taken, false, __ATOMIC_SEQ_CST);
    }
    usbip_session_free(s);
    close(fd);
    return nullptr;
}

static void *accept_peers(void *arg) {
    int listener = (int)(intptr_t)arg;
    for (;;) {
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) {
                usleep(errno == EINTR ? 0 : 100 * 1000);
                continue;
            }
            return nullptr;
        }
        pthread_t t;
        if (pthread_create(&t, nullptr, serve_connection, (void *)(intptr_t)fd) != 0) {
            close(fd);
            continue;
        }
        pthread_detach(t);
    }
}

// Accepts peers on a listening socket on their own threads.
static bool serve_listener(int listener) {
    if (wake_fd < 0 && (wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0) {
        return false;
    }
    pthread_t t;
    if (pthread_create(&t, nullptr, accept_peers, (void *)(intptr_t)listener) != 0) {
        return false;
    }
    pthread_detach(t);
    return true;
}

bool sim_usbip_start_unix(const char *path) {
    struct sockaddr_un sa = {};
    sa.sun_family = AF_UNIX;
    if (strlen(path) >= sizeof sa.sun_path) {
        return false;
    }
    strcpy(sa.sun_path, path);
    unlink(path);  // left by this board before its reset
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || bind(listener, (struct sockaddr *)&sa, sizeof sa) != 0 || listen(listener, 4) != 0 ||
        !serve_listener(listener)) {
        fprintf(stderr, "korvane-sim: the computer's USB socket '%s': %s\n", path, strerror(errno));
        if (listener >= 0) {
            close(listener);
        }
        return false;
    }
    return true;
}

bool sim_usbip_parse_address(const char *text, unsigned *addr_be, unsigned short *port) {
    const char *colon = strrchr(text, ':');
    const char *digits = colon != nullptr ? colon + 1 : text;
    char host[64] = "127.0.0.1";
    if (colon != nullptr) {
        size_t n = (size_t)(colon - text);
        if (n == 0 || n >= sizeof host) {
            return false;
        }
        memcpy(host, text, n);
        host[n] = '\0';
    }
    char *end;
    errno = 0;
    unsigned long value = strtoul(digits, &end, 10);
    struct in_addr a;
    if (*digits < '0' || *digits > '9' || *end != '\0' || errno != 0 || value == 0 || value > 65535 ||
        inet_pton(AF_INET, host, &a) != 1) {
        return false;
    }
    *addr_be = a.s_addr;
    *port = (unsigned short)value;
    return true;
}

bool sim_usbip_start(const char *address) {
    unsigned addr;
    unsigned short port;
    if (!sim_usbip_parse_address(address, &addr, &port)) {
        fprintf(stderr, "korvane-sim: --usbip '%s' is not [ADDR:]PORT\n", address);
        return false;
    }
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    struct sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addr;
    if (listener < 0 || setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(listener, (struct sockaddr *)&sa, sizeof sa) != 0 || listen(listener, 8) != 0) {
        fprintf(stderr, "korvane-sim: --usbip '%s': %s\n", address, strerror(errno));
        if (listener >= 0) {
            close(listener);
        }
        return false;
    }
    if (!serve_listener(listener)) {
        close(listener);
        return false;
    }
    return true;
}
