// The world's serial peers: a pseudo-terminal on the PC (its user's line settings are the peer's, so a
// program such as pyserial or picocom talks to the board at the baud rate it chose), a loopback wire and an
// echoing device with settings of its own.
#include "sim/world_uart.h"
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>
#include "sim/pty.h"
#include "sim/uart.h"

namespace {
struct peer_state {
    const sim_world_uart_t *part;
    sim_uart_peer_t *peer;
    int master;  // the pseudo-terminal, or -1
    sim_uart_format_t format;  // the echo's settings
    pthread_mutex_t lock;
    pthread_cond_t heard;
    uint16_t echo[64];
    unsigned echo_head, echo_count;
};
peer_state states[SIM_WORLD_MAX_PARTS];

const struct {
    speed_t speed;
    uint32_t baud;
} speeds[] = {{B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
              {B200, 200},       {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
              {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
              {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B500000, 500000},
              {B576000, 576000}, {B921600, 921600}, {B1000000, 1000000}, {B1152000, 1152000},
              {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}};

// The line settings the pseudo-terminal's user has set (the master reports its other end's).
sim_uart_format_t pty_format(int master) {
    sim_uart_format_t f = {9600, 8, SIM_UART_PARITY_NONE, 1};
    struct termios t;
    if (tcgetattr(master, &t) != 0) {
        return f;
    }
    speed_t speed = cfgetospeed(&t);
    for (const auto &s : speeds) {
        if (s.speed == speed) {
            f.baud = s.baud;
        }
    }
    tcflag_t size = t.c_cflag & CSIZE;
    f.data_bits = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    f.parity = !(t.c_cflag & PARENB) ? SIM_UART_PARITY_NONE : (t.c_cflag & PARODD) ? SIM_UART_PARITY_ODD
                                                                                 : SIM_UART_PARITY_EVEN;
    f.stop_bits = (t.c_cflag & CSTOPB) ? 2 : 1;
    return f;
}

bool pty_open_by_user(int master) {
    struct pollfd p = {master, 0, 0};
    return poll(&p, 1, 0) >= 0 && (p.revents & POLLHUP) == 0;
}

// What the board sends, as the terminal's user reads it: a character with a framing error (or, with input
// parity checking on, a parity error) reads as a zero byte, as a serial port's driver gives it. Nothing is
// kept while no program has the terminal open.
void pty_hears(void *ctx, const sim_uart_format_t *sender, uint16_t byte) {
    peer_state &s = *(peer_state *)ctx;
    if (!pty_open_by_user(s.master)) {
        return;
    }
    sim_uart_format_t mine = pty_format(s.master);
    struct termios t;
    bool check_parity = tcgetattr(s.master, &t) == 0 && (t.c_iflag & INPCK);
    sim_uart_char_t chars[4];
    size_t n = sim_uart_decode(sender, byte, &mine, chars, 4);
    for (size_t i = 0; i < n; i++) {
        uint8_t b = chars[i].framing_error || (check_parity && chars[i].parity_error) ? 0 : (uint8_t)chars[i].data;
        if (write(s.master, &b, 1) != 1) {
            return;  // the terminal's buffer is full: the character is lost, as on a line nobody reads
        }
    }
}

// The terminal's user's bytes go out on the line at the rate the user set.
void *pty_sender(void *ctx) {
    peer_state &s = *(peer_state *)ctx;
    for (;;) {
        if (!pty_open_by_user(s.master)) {
            usleep(20000);
            continue;
        }
        struct pollfd p = {s.master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0 || (p.revents & POLLIN) == 0) {
            continue;
        }
        uint8_t buf[64];
        ssize_t n = read(s.master, buf, sizeof buf);
        for (ssize_t i = 0; i < n; i++) {
            sim_uart_format_t format = pty_format(s.master);
            sim_uart_peer_send(s.peer, &format, buf[i]);
        }
    }
}

// Raw at 9600 baud, as a serial port starts.
bool open_pty(peer_state &s) {
    int fd = sim_pty_open_raw(O_CLOEXEC, B9600);
    if (fd < 0) {
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    unlink(s.part->path);
    if (symlink(ptsname(fd), s.part->path) != 0) {
        close(fd);
        return false;
    }
    s.master = fd;
    return true;
}

void loopback_hears(void *ctx, const sim_uart_format_t *sender, uint16_t byte) {
    peer_state &s = *(peer_state *)ctx;
    sim_uart_peer_deliver(s.peer, sender, byte);
}

// The echo takes what it decodes well (with its own settings; a character with a framing or parity error is
// dropped) into a small buffer; its thread sends it back.
void echo_hears(void *ctx, const sim_uart_format_t *sender, uint16_t byte) {
    peer_state &s = *(peer_state *)ctx;
    sim_uart_char_t chars[4];
    size_t n = sim_uart_decode(sender, byte, &s.format, chars, 4);
    pthread_mutex_lock(&s.lock);
    for (size_t i = 0; i < n && s.echo_count < 64; i++) {
        if (!chars[i].framing_error && !chars[i].parity_error) {
            s.echo[(s.echo_head + s.echo_count++) % 64] = chars[i].data;
        }
    }
    pthread_cond_signal(&s.heard);
    pthread_mutex_unlock(&s.lock);
}

void *echo_sender(void *ctx) {
    peer_state &s = *(peer_state *)ctx;
    pthread_mutex_lock(&s.lock);
    for (;;) {
        while (s.echo_count == 0) {
            pthread_cond_wait(&s.heard, &s.lock);
        }
        uint16_t byte = s.echo[s.echo_head];
        s.echo_head = (s.echo_head + 1) % 64;
        s.echo_count--;
        pthread_mutex_unlock(&s.lock);
        sim_uart_peer_send(s.peer, &s.format, byte);
        pthread_mutex_lock(&s.lock);
    }
}

bool start(void *(*fn)(void *), void *arg) {
    pthread_t t;
    if (pthread_create(&t, nullptr, fn, arg) != 0) {
        return false;
    }
    pthread_detach(t);
    return true;
}
}  // namespace

bool sim_world_uart_start(const sim_world_uart_t *part, size_t index) {
    peer_state &s = states[index];
    s = {};
    s.part = part;
    s.master = -1;
    s.lock = PTHREAD_MUTEX_INITIALIZER;
    s.heard = PTHREAD_COND_INITIALIZER;
    s.format = {part->baudrate, part->bits, (sim_uart_parity_t)part->parity, part->stop};
    sim_uart_peer_rx_t hears = part->peer == SIM_WORLD_UART_PTY        ? pty_hears
                               : part->peer == SIM_WORLD_UART_LOOPBACK ? loopback_hears
                                                                       : echo_hears;
    s.peer = sim_uart_attach(part->has_tx ? part->tx.line : -1, part->has_rx ? part->rx.line : -1, hears, &s);
    if (s.peer == nullptr) {
        fprintf(stderr, "korvane-sim: uart '%s': too many serial peers\n", part->name);
        return false;
    }
    switch (part->peer) {
        case SIM_WORLD_UART_PTY:
            if (!open_pty(s)) {
                fprintf(stderr, "korvane-sim: uart '%s': pseudo-terminal '%s': %s\n", part->name, part->path,
                        strerror(errno));
                return false;
            }
            return start(pty_sender, &s);
        case SIM_WORLD_UART_ECHO:
            return start(echo_sender, &s);
        case SIM_WORLD_UART_LOOPBACK:
            return true;
    }
    return false;
}
