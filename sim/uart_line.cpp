// One character on a serial line: its length in time and how a receiver with its own settings decodes the
// waveform a sender with other settings puts on the line.
#include <math.h>
#include "sim/uart.h"

namespace {
constexpr unsigned MAX_FRAME_BITS = 1 + 9 + 1 + 2;

unsigned frame_bits(const sim_uart_format_t *f) {
    return 1u + f->data_bits + (f->parity != SIM_UART_PARITY_NONE ? 1u : 0u) + f->stop_bits;
}

bool parity_bit(sim_uart_parity_t parity, uint16_t data, unsigned bits) {
    unsigned ones = 0;
    for (unsigned i = 0; i < bits; i++) {
        ones += (data >> i) & 1u;
    }
    return parity == SIM_UART_PARITY_EVEN ? (ones & 1u) != 0 : (ones & 1u) == 0;
}

// The sender's bits in order: start (low), data from the least significant bit, parity, stop bits (high).
unsigned waveform(const sim_uart_format_t *f, uint16_t byte, bool *bits) {
    unsigned n = 0;
    bits[n++] = false;
    for (unsigned i = 0; i < f->data_bits; i++) {
        bits[n++] = ((byte >> i) & 1u) != 0;
    }
    if (f->parity != SIM_UART_PARITY_NONE) {
        bits[n++] = parity_bit(f->parity, byte, f->data_bits);
    }
    for (unsigned i = 0; i < f->stop_bits; i++) {
        bits[n++] = true;
    }
    return n;
}
}  // namespace

uint64_t sim_uart_frame_ns(const sim_uart_format_t *f) {
    return f->baud == 0 ? 0 : (uint64_t)frame_bits(f) * 1000000000ull / f->baud;
}

size_t sim_uart_decode(const sim_uart_format_t *tx, uint16_t byte, const sim_uart_format_t *rx,
                       sim_uart_char_t *out, size_t max) {
    if (tx->baud == 0 || rx->baud == 0) {
        return 0;
    }
    bool bits[MAX_FRAME_BITS];
    unsigned n_bits = waveform(tx, byte, bits);
    double tx_bit = 1.0 / tx->baud, rx_bit = 1.0 / rx->baud;
    auto level = [&](double t) {
        long i = (long)floor(t / tx_bit);
        return i < 0 || i >= (long)n_bits ? true : bits[i];
    };
    unsigned rx_data_bits = rx->data_bits;
    bool rx_parity = rx->parity != SIM_UART_PARITY_NONE;
    size_t count = 0;
    double start = 0;  // the falling edge the receiver synchronises on
    for (;;) {
        double at = start + rx_bit / 2;
        bool all_low = !level(at);
        if (all_low && count < max) {  // a high start bit is a glitch: no character
            sim_uart_char_t c = {};
            for (unsigned i = 0; i < rx_data_bits; i++) {
                at += rx_bit;
                bool b = level(at);
                all_low = all_low && !b;
                c.data |= (uint16_t)(b ? 1u << i : 0u);
            }
            if (rx_parity) {
                at += rx_bit;
                bool p = level(at);
                all_low = all_low && !p;
                c.parity_error = p != parity_bit(rx->parity, c.data, rx_data_bits);
            }
            at += rx_bit;
            bool stop = level(at);
            c.framing_error = !stop;
            c.brk = all_low && !stop;
            out[count++] = c;
        }
        // The next falling edge of the sender's waveform after the receiver's last sample.
        double next = -1;
        for (unsigned j = 1; j < n_bits; j++) {
            if (bits[j - 1] && !bits[j] && j * tx_bit > at) {
                next = j * tx_bit;
                break;
            }
        }
        if (next < 0 || count == max) {
            return count;
        }
        start = next;
    }
}
