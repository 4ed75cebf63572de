// The simulated board's serial lines: the UART controllers (receive FIFO with overrun, a transmit FIFO and
// shift register sending at the configured bit timing on the board's clock) and the peers of the world on
// their pins. A character is decoded by the receiver from the sender's waveform, so mismatched settings give
// the framing and parity errors (and garbage) a real line gives.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

typedef enum : uint8_t { SIM_UART_PARITY_NONE, SIM_UART_PARITY_ODD, SIM_UART_PARITY_EVEN } sim_uart_parity_t;

// The settings of one end of a line.
typedef struct {
    uint32_t baud;
    uint8_t data_bits;  // 5..9
    sim_uart_parity_t parity;
    uint8_t stop_bits;  // 1 or 2
} sim_uart_format_t;

// One character as a receiver takes it off the line.
typedef struct {
    uint16_t data;
    bool framing_error;  // the stop bit read low
    bool parity_error;
    bool brk;  // all bits low, stop bit included
} sim_uart_char_t;

#define SIM_UART_FIFO_DEPTH 32  // the controllers' receive and transmit FIFOs

// Nanoseconds one character takes on the line (start, data, parity, stop bits).
uint64_t sim_uart_frame_ns(const sim_uart_format_t *f);
// What a receiver set to rx sees when a sender set to tx sends `byte` on an otherwise idle (high) line:
// the receiver starts at the falling edge and samples each bit at its middle at its own rate. A faster
// receiver may find several characters in one (up to max); a slower one reads the idle line past its end.
size_t sim_uart_decode(const sim_uart_format_t *tx, uint16_t byte, const sim_uart_format_t *rx,
                       sim_uart_char_t *out, size_t max);

// The board's controllers (index = position in the board description's UART table), on the lines the
// SoC's function select (sim/pinmux.h) routes to them.
void sim_uart_configure(unsigned uart, const sim_uart_format_t *f);
// Queues a byte for sending: waits while the transmit FIFO is full. The character reaches the peer on the
// TX line once its last stop bit is out.
void sim_uart_send(unsigned uart, uint16_t byte);
// The oldest character of the receive FIFO; false when it is empty.
bool sim_uart_receive(unsigned uart, sim_uart_char_t *c);
bool sim_uart_rx_pending(unsigned uart);
// Overrun seen since the last call (the character that found the FIFO full was lost).
bool sim_uart_take_overrun(unsigned uart);
// Called (on the line's thread) each time a character enters the controller's receive FIFO.
void sim_uart_set_rx_notify(unsigned uart, void (*notify)(unsigned uart));

// The world's side: a peer wired to the board's lines. It hears what the board sends on listen_line and
// drives drive_line (-1: not wired). rx runs on the sending side's thread and must not block.
typedef struct sim_uart_peer sim_uart_peer_t;
typedef void (*sim_uart_peer_rx_t)(void *ctx, const sim_uart_format_t *sender, uint16_t byte);
sim_uart_peer_t *sim_uart_attach(int listen_line, int drive_line, sim_uart_peer_rx_t rx, void *ctx);
// Sends a byte from the peer with its settings: paced at its own bit timing (waits while the line is
// busy), delivered to the controller whose RX is routed to drive_line when the character is complete.
void sim_uart_peer_send(sim_uart_peer_t *peer, const sim_uart_format_t *f, uint16_t byte);
// Hands a character that has already taken its time on the line to the board (a wire between two pins).
void sim_uart_peer_deliver(sim_uart_peer_t *peer, const sim_uart_format_t *sender, uint16_t byte);
