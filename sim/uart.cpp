// The board's UART controllers and the peers on their lines: each controller's transmitter is a thread that
// takes bytes from the transmit FIFO and holds each for its time on the line (on the board's clock) before
// the peer on the TX line hears it; characters a peer sends are decoded with the receiving controller's
// settings into its receive FIFO, which drops what finds it full (an overrun).
#include <pthread.h>
#include "genhdr/board_dt.h"
#include "platform/kernel.h"
#include "platform/pinctrl.h"
#include "platform/sim_irq.h"
#include "sim/board_time.h"
#include "sim/pinmux.h"
#include "sim/uart.h"

struct sim_uart_peer {
    int listen_line, drive_line;
    sim_uart_peer_rx_t rx;
    void *ctx;
    pthread_mutex_t send_lock;
    uint64_t line_free_ns;  // board time at which the peer's own line is idle again
};

namespace {
constexpr unsigned MAX_PEERS = 8;

struct controller {
    sim_uart_format_t format;
    sim_uart_char_t rx[SIM_UART_FIFO_DEPTH];
    unsigned rx_head, rx_count;
    bool overrun;
    void (*notify)(unsigned uart);
    uint16_t tx[SIM_UART_FIFO_DEPTH];
    unsigned tx_head, tx_count;
    bool tx_thread_started;
};

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t tx_changed = PTHREAD_COND_INITIALIZER;
controller controllers[DT_UART_BUS_COUNT];
sim_uart_peer peers[MAX_PEERS];
unsigned n_peers;

uint64_t now_ns(void) { return k_cycle_get_64() * 1000u; }

// How late a host thread may wake from a sleep and still count as on time.
constexpr uint64_t LATE_WAKE_NS = 200000;

// Frame ends are kept to the nanosecond (so that times do not drift at high rates); the wait, to the microsecond.
void sleep_until_ns(uint64_t at) { sim_wait_until_us((at + 999) / 1000); }

controller *get(unsigned uart) {
    static bool initialised;
    if (!initialised) {
        for (controller &c : controllers) {
            c.format = {115200, 8, SIM_UART_PARITY_NONE, 1};
        }
        initialised = true;
    }
    return uart < DT_UART_BUS_COUNT ? &controllers[uart] : nullptr;
}

// The lines the SoC's function select routes to the controller's TX and RX now (-1: none).
int tx_line(unsigned uart) { return sim_pinmux_routed(dt_uart_buses[uart].tx_pins, RP2_PINCTRL_FUNC_UART); }
int rx_line(unsigned uart) { return sim_pinmux_routed(dt_uart_buses[uart].rx_pins, RP2_PINCTRL_FUNC_UART); }

// With the lock held: the peer that listens on a line.
sim_uart_peer *listener(int line) {
    for (unsigned i = 0; line >= 0 && i < n_peers; i++) {
        if (peers[i].listen_line == line) {
            return &peers[i];
        }
    }
    return nullptr;
}

void *transmitter(void *arg) {
    unsigned uart = (unsigned)(uintptr_t)arg;
    controller &c = controllers[uart];
    uint64_t line_free = 0;
    pthread_mutex_lock(&lock);
    for (;;) {
        // A character waiting in the FIFO starts right where the last one ended, even when this thread woke
        // late (a host sleep overshoots by several characters at high rates); one written to an idle line
        // starts now.
        bool idle = c.tx_count == 0;
        while (c.tx_count == 0) {
            pthread_cond_wait(&tx_changed, &lock);
        }
        uint16_t byte = c.tx[c.tx_head];
        c.tx_head = (c.tx_head + 1) % SIM_UART_FIFO_DEPTH;
        c.tx_count--;
        pthread_cond_broadcast(&tx_changed);
        sim_uart_format_t format = c.format;
        int line = tx_line(uart);
        pthread_mutex_unlock(&lock);
        uint64_t now = now_ns();
        line_free = (idle && now > line_free ? now : line_free) + sim_uart_frame_ns(&format);
        sleep_until_ns(line_free);
        pthread_mutex_lock(&lock);
        sim_uart_peer *peer = listener(line);
        if (peer != nullptr) {
            sim_uart_peer_rx_t rx = peer->rx;
            void *ctx = peer->ctx;
            pthread_mutex_unlock(&lock);
            rx(ctx, &format, byte);
            pthread_mutex_lock(&lock);
        }
    }
}
}  // namespace

void sim_uart_configure(unsigned uart, const sim_uart_format_t *f) {
    pthread_mutex_lock(&lock);
    if (controller *c = get(uart)) {
        c->format = *f;
    }
    pthread_mutex_unlock(&lock);
}

void sim_uart_send(unsigned uart, uint16_t byte) {
    pthread_mutex_lock(&lock);
    controller *c = get(uart);
    if (c != nullptr) {
        if (!c->tx_thread_started) {
            pthread_t t;
            c->tx_thread_started = pthread_create(&t, nullptr, transmitter, (void *)(uintptr_t)uart) == 0;
            if (c->tx_thread_started) {
                pthread_detach(t);
            }
        }
        while (c->tx_count == SIM_UART_FIFO_DEPTH) {
            pthread_cond_wait(&tx_changed, &lock);
        }
        c->tx[(c->tx_head + c->tx_count) % SIM_UART_FIFO_DEPTH] = byte;
        c->tx_count++;
        pthread_cond_broadcast(&tx_changed);
    }
    pthread_mutex_unlock(&lock);
}

bool sim_uart_receive(unsigned uart, sim_uart_char_t *out) {
    pthread_mutex_lock(&lock);
    controller *c = get(uart);
    bool any = c != nullptr && c->rx_count > 0;
    if (any) {
        *out = c->rx[c->rx_head];
        c->rx_head = (c->rx_head + 1) % SIM_UART_FIFO_DEPTH;
        c->rx_count--;
    }
    pthread_mutex_unlock(&lock);
    return any;
}

bool sim_uart_rx_pending(unsigned uart) {
    pthread_mutex_lock(&lock);
    controller *c = get(uart);
    bool any = c != nullptr && c->rx_count > 0;
    pthread_mutex_unlock(&lock);
    return any;
}

bool sim_uart_take_overrun(unsigned uart) {
    pthread_mutex_lock(&lock);
    controller *c = get(uart);
    bool overrun = c != nullptr && c->overrun;
    if (overrun) {
        c->overrun = false;
    }
    pthread_mutex_unlock(&lock);
    return overrun;
}

void sim_uart_set_rx_notify(unsigned uart, void (*notify)(unsigned uart)) {
    pthread_mutex_lock(&lock);
    if (controller *c = get(uart)) {
        c->notify = notify;
    }
    pthread_mutex_unlock(&lock);
}

sim_uart_peer_t *sim_uart_attach(int listen_line, int drive_line, sim_uart_peer_rx_t rx, void *ctx) {
    pthread_mutex_lock(&lock);
    sim_uart_peer *peer = nullptr;
    if (n_peers < MAX_PEERS) {
        peer = &peers[n_peers++];
        *peer = {listen_line, drive_line, rx, ctx, PTHREAD_MUTEX_INITIALIZER, 0};
    }
    pthread_mutex_unlock(&lock);
    return peer;
}

void sim_uart_peer_deliver(sim_uart_peer_t *peer, const sim_uart_format_t *sender, uint16_t byte) {
    pthread_mutex_lock(&lock);
    void (*notify)(unsigned) = nullptr;
    unsigned uart = 0;
    for (unsigned u = 0; peer->drive_line >= 0 && u < DT_UART_BUS_COUNT; u++) {
        controller &c = *get(u);
        if (rx_line(u) != peer->drive_line) {
            continue;
        }
        sim_uart_char_t chars[4];
        size_t n = sim_uart_decode(sender, byte, &c.format, chars, 4);
        for (size_t i = 0; i < n; i++) {
            if (c.rx_count == SIM_UART_FIFO_DEPTH) {
                c.overrun = true;
                continue;
            }
            c.rx[(c.rx_head + c.rx_count) % SIM_UART_FIFO_DEPTH] = chars[i];
            c.rx_count++;
        }
        if (n > 0) {
            notify = c.notify;
            uart = u;
        }
        break;
    }
    bool filling = notify != nullptr && controllers[uart].rx_count >= SIM_UART_FIFO_DEPTH / 2;
    pthread_mutex_unlock(&lock);
    if (notify != nullptr) {
        notify(uart);
    }
    // The board's interrupt is served in no time next to a character's: a FIFO half full waits for it (a
    // while, then on: with interrupts masked it overruns), so that how fast the host runs the interrupt
    // thread loses no characters.
    if (filling) {
        sim_irq_wait_idle(2);
    }
}

void sim_uart_peer_send(sim_uart_peer_t *peer, const sim_uart_format_t *f, uint16_t byte) {
    pthread_mutex_lock(&peer->send_lock);
    // A character sent right after the last one (within a host sleep's overshoot) follows it back to back.
    uint64_t now = now_ns();
    uint64_t start = peer->line_free_ns + LATE_WAKE_NS >= now ? peer->line_free_ns : now;
    peer->line_free_ns = start + sim_uart_frame_ns(f);
    uint64_t done = peer->line_free_ns;
    pthread_mutex_unlock(&peer->send_lock);
    sleep_until_ns(done);
    sim_uart_peer_deliver(peer, f, byte);
}
