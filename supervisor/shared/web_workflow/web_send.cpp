// Complete sends on non-blocking sockets.
#include "supervisor/shared/web_workflow/web_send.h"
#include "platform/errno_codes.h"
#include "platform/kernel.h"
#include "platform/net/socket.h"

// A peer that takes nothing for this long is taken as gone, so a stalled reader cannot hold the main
// thread for ever.
#define SEND_STALL_MS 5000

static void set_nodelay(int socket, int on) {
    zsock_setsockopt(socket, NET_IPPROTO_TCP, ZSOCK_TCP_NODELAY, &on, sizeof on);
}

bool web_send_raw(int socket, bool flush, const void *buffer, size_t length) {
    const char *p = static_cast<const char *>(buffer);
    if (flush) {
        set_nodelay(socket, 1);
    }
    int64_t stalled_since = k_uptime_get();
    bool ok = true;
    while (length > 0) {
        ssize_t sent = zsock_send(socket, p, length, 0);
        if (sent > 0) {
            p += sent;
            length -= (size_t)sent;
            stalled_since = k_uptime_get();
            continue;
        }
        if (sent < 0 && errno == EAGAIN && k_uptime_get() - stalled_since < SEND_STALL_MS) {
            k_sleep(K_MSEC(4));
            continue;
        }
        ok = false;
        break;
    }
    if (flush) {
        set_nodelay(socket, 0);
    }
    return ok;
}
