// The console port's bridge: one thread keeps a bulk IN transfer waiting on the port and writes what comes to
// the pseudo-terminal (held back while no program has it open, as sim/console.cpp does for the board's own
// console); another sends what is typed, as bulk OUT transfers the board holds off while its console ring is
// full, so a paste waits rather than being lost. After each connection the port is opened (line coding,
// DTR and RTS), as a serial program opening it makes its driver do. Relies on sim/console.h for the
// pseudo-terminal.
#include "sim/host/serial_bridge.h"
#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <unistd.h>
#include "sim/console.h"

#define TYPED_BYTES 512
#define PACKET 64

static usb_host_t *usb;
static const char *socket_path;
static pthread_mutex_t typed_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t typed_ready = PTHREAD_COND_INITIALIZER;
static uint8_t typed[TYPED_BYTES];
static size_t typed_head, typed_len;

// The pseudo-terminal's reader hands each byte here; false holds it (and the terminal) while full.
static bool take_typed(uint8_t byte) {
    pthread_mutex_lock(&typed_lock);
    bool room = typed_len < TYPED_BYTES;
    if (room) {
        typed[(typed_head + typed_len++) % TYPED_BYTES] = byte;
        pthread_cond_signal(&typed_ready);
    }
    pthread_mutex_unlock(&typed_lock);
    return room;
}

// Connected, with the console port opened on this connection; false while the board (or its console
// port) is not there.
static bool console_port(unsigned *opened_generation) {
    if (!usb_host_connect(usb, socket_path)) {
        return false;
    }
    pthread_mutex_lock(&usb->lock);
    unsigned generation = usb->generation;
    uint8_t interface = usb->console_interface;
    bool found = usb->console_in != 0 && usb->console_out != 0;
    pthread_mutex_unlock(&usb->lock);
    if (!found) {
        return false;
    }
    if (*opened_generation != generation) {
        uint8_t coding[7] = {0x00, 0xc2, 0x01, 0x00, 0, 0, 8};  // 115200 8N1
        if (usb_host_control(usb, 0x21, 0x20, 0, interface, coding, sizeof coding) < 0 ||
            usb_host_control(usb, 0x21, 0x22, 3, interface, nullptr, 0) < 0) {
            return false;
        }
        *opened_generation = generation;
    }
    return true;
}

static void *carry_output(void *) {
    unsigned opened = 0;
    for (;;) {
        if (!console_port(&opened)) {
            usleep(50 * 1000);
            continue;
        }
        uint8_t buf[PACKET];
        int n = usb_host_submit(usb, usb->console_in, nullptr, buf, sizeof buf);
        if (n > 0) {
            sim_console_write((const char *)buf, (size_t)n);
        } else if (n < 0 && n != -ENOTCONN) {
            usleep(10 * 1000);
        }
    }
    return nullptr;
}

static void *carry_input(void *) {
    unsigned opened = 0;
    for (;;) {
        pthread_mutex_lock(&typed_lock);
        while (typed_len == 0) {
            pthread_cond_wait(&typed_ready, &typed_lock);
        }
        uint8_t buf[PACKET];
        size_t n = 0;
        while (n < sizeof buf && n < typed_len) {
            buf[n] = typed[(typed_head + n) % TYPED_BYTES];
            n++;
        }
        pthread_mutex_unlock(&typed_lock);
        // Typed bytes wait for the board; a board that went away loses them, as a port unplugged does.
        int r = console_port(&opened) ? usb_host_submit(usb, usb->console_out, nullptr, buf, (uint32_t)n) : -ENOTCONN;
        if (r == -EPIPE) {
            usleep(10 * 1000);
            continue;
        }
        pthread_mutex_lock(&typed_lock);
        typed_head = (typed_head + n) % TYPED_BYTES;
        typed_len -= n;
        pthread_mutex_unlock(&typed_lock);
    }
    return nullptr;
}

bool sim_serial_bridge_start(usb_host_t *host, const char *path) {
    usb = host;
    socket_path = path;
    if (!sim_console_use_pty()) {
        return false;
    }
    sim_console_set_receiver(take_typed);
    sim_console_start_input();
    pthread_t t;
    if (pthread_create(&t, nullptr, carry_output, nullptr) != 0 || pthread_detach(t) != 0 ||
        pthread_create(&t, nullptr, carry_input, nullptr) != 0 || pthread_detach(t) != 0) {
        return false;
    }
    return true;
}
