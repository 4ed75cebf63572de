// The serial ports' bridges: for each, one thread keeps a bulk IN transfer waiting on the port and writes
// what comes to its pseudo-terminal; another sends what is typed there as bulk OUT transfers, which the
// board holds off while its receive ring is full, so a paste waits rather than being lost. After each
// connection the port is opened (line coding, DTR and RTS), as a serial program opening it makes its
// driver do. The console's pseudo-terminal is sim/console.h's, which holds output back until a program
// opens it; the data port's (made when the board has one) drops output nobody reads. Relies on POSIX
// pseudo-terminals and threads.
#include "sim/host/serial_bridge.h"
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>
#include "sim/console.h"

#define TYPED_BYTES 512
#define PACKET 64

static usb_host_t *usb;
static const char *socket_path;

typedef struct {
    int index;  // USB_HOST_CONSOLE or USB_HOST_DATA
    pthread_mutex_t lock;
    pthread_cond_t ready;
    uint8_t typed[TYPED_BYTES];
    size_t head, len;
    int pty;  // the data port's pseudo-terminal master, -1 until made
} bridge_t;

static bridge_t bridges[2] = {
    {USB_HOST_CONSOLE, PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, {}, 0, 0, -1},
    {USB_HOST_DATA, PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, {}, 0, 0, -1},
};

// Typed bytes for the port; false holds them (and the terminal) while full.
static bool take_typed(bridge_t *b, uint8_t byte) {
    pthread_mutex_lock(&b->lock);
    bool room = b->len < TYPED_BYTES;
    if (room) {
        b->typed[(b->head + b->len++) % TYPED_BYTES] = byte;
        pthread_cond_signal(&b->ready);
    }
    pthread_mutex_unlock(&b->lock);
    return room;
}

static bool take_console_typed(uint8_t byte) { return take_typed(&bridges[USB_HOST_CONSOLE], byte); }

// Connected, with the port opened on this connection; false while the board (or that port) is not there.
static bool open_port(bridge_t *b, unsigned *opened_generation, usb_host_serial_t *port) {
    if (!usb_host_connect(usb, socket_path)) {
        return false;
    }
    pthread_mutex_lock(&usb->lock);
    unsigned generation = usb->generation;
    *port = usb->serial[b->index];
    pthread_mutex_unlock(&usb->lock);
    if (port->in == 0 || port->out == 0) {
        return false;
    }
    if (*opened_generation != generation) {
        uint8_t coding[7] = {0x00, 0xc2, 0x01, 0x00, 0, 0, 8};  // 115200 8N1
        if (usb_host_control(usb, 0x21, 0x20, 0, port->interface, coding, sizeof coding) < 0 ||
            usb_host_control(usb, 0x21, 0x22, 3, port->interface, nullptr, 0) < 0) {
            return false;
        }
        *opened_generation = generation;
    }
    return true;
}

static void *carry_data_typed(void *arg);

// The data port's pseudo-terminal, made (and its path printed) the first time the board has the port.
static bool data_pty(bridge_t *b) {
    if (b->pty >= 0) {
        return true;
    }
    int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    int slave = fd >= 0 && grantpt(fd) == 0 && unlockpt(fd) == 0 ? open(ptsname(fd), O_RDWR | O_NOCTTY) : -1;
    struct termios raw;
    if (slave < 0 || tcgetattr(slave, &raw) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        if (slave >= 0) {
            close(slave);
        }
        return false;
    }
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    close(slave);  // the master reports a hang-up while no program has it open
    printf("korvane-sim: data port on %s\n", ptsname(fd));
    fflush(stdout);
    b->pty = fd;
    pthread_t t;
    if (pthread_create(&t, nullptr, carry_data_typed, b) == 0) {
        pthread_detach(t);
    }
    return true;
}

static bool pty_connected(int fd) {
    struct pollfd p = {fd, 0, 0};
    return poll(&p, 1, 0) >= 0 && (p.revents & POLLHUP) == 0;
}

static void to_data_pty(bridge_t *b, const uint8_t *data, size_t len) {
    while (len > 0 && pty_connected(b->pty)) {
        ssize_t n = write(b->pty, data, len);
        if (n <= 0 && errno != EINTR) {
            return;
        }
        if (n > 0) {
            data += n;
            len -= (size_t)n;
        }
    }
}

static void *carry_output(void *arg) {
    bridge_t *b = (bridge_t *)arg;
    unsigned opened = 0;
    for (;;) {
        usb_host_serial_t port;
        if (!open_port(b, &opened, &port) || (b->index == USB_HOST_DATA && !data_pty(b))) {
            usleep(50 * 1000);
            continue;
        }
        uint8_t buf[PACKET];
        int n = usb_host_submit(usb, port.in, nullptr, buf, sizeof buf);
        if (n > 0 && b->index == USB_HOST_CONSOLE) {
            sim_console_write((const char *)buf, (size_t)n);
        } else if (n > 0) {
            to_data_pty(b, buf, (size_t)n);
        } else if (n < 0 && n != -ENOTCONN) {
            usleep(10 * 1000);
        }
    }
    return nullptr;
}

static void *carry_input(void *arg) {
    bridge_t *b = (bridge_t *)arg;
    unsigned opened = 0;
    for (;;) {
        pthread_mutex_lock(&b->lock);
        while (b->len == 0) {
            pthread_cond_wait(&b->ready, &b->lock);
        }
        uint8_t buf[PACKET];
        size_t n = 0;
        while (n < sizeof buf && n < b->len) {
            buf[n] = b->typed[(b->head + n) % TYPED_BYTES];
            n++;
        }
        pthread_mutex_unlock(&b->lock);
        // Typed bytes wait for the board; a board that went away loses them, as a port unplugged does.
        usb_host_serial_t port;
        int r = open_port(b, &opened, &port) ? usb_host_submit(usb, port.out, nullptr, buf, (uint32_t)n) : -ENOTCONN;
        if (r == -EPIPE) {
            usleep(10 * 1000);
            continue;
        }
        pthread_mutex_lock(&b->lock);
        b->head = (b->head + n) % TYPED_BYTES;
        b->len -= n;
        pthread_mutex_unlock(&b->lock);
    }
    return nullptr;
}

// The data port's pseudo-terminal reader: while the board's port is full, typed bytes wait here.
static void *carry_data_typed(void *arg) {
    bridge_t *b = (bridge_t *)arg;
    for (;;) {
        struct pollfd p = {b->pty, POLLIN, 0};
        if (!pty_connected(b->pty) || poll(&p, 1, 100) <= 0 || (p.revents & POLLIN) == 0) {
            usleep(pty_connected(b->pty) ? 0 : 20 * 1000);
            continue;
        }
        uint8_t buf[PACKET];
        ssize_t n = read(b->pty, buf, sizeof buf);
        for (ssize_t i = 0; i < n; i++) {
            while (!take_typed(b, buf[i])) {
                usleep(1000);
            }
        }
    }
    return nullptr;
}

static bool start(void *(*fn)(void *), bridge_t *b) {
    pthread_t t;
    return pthread_create(&t, nullptr, fn, b) == 0 && pthread_detach(t) == 0;
}

bool sim_serial_bridge_start(usb_host_t *host, const char *path) {
    usb = host;
    socket_path = path;
    if (!sim_console_use_pty()) {
        return false;
    }
    sim_console_set_receiver(take_console_typed);
    sim_console_start_input();
    for (bridge_t &b : bridges) {
        if (!start(carry_output, &b) || !start(carry_input, &b)) {
            return false;
        }
    }
    return true;
}
