// UART controllers in the RTOS's driver style: line configuration, polled output, and interrupt-driven
// reception through a callback that reads the receive FIFO (lines are routed by platform/pinctrl.h). On the
// simulated board: sim/uart.h's model.
#pragma once
#include <stdbool.h>
#include <stdint.h>
#include "genhdr/board_dt.h"
#include "platform/gpio.h"

enum uart_config_parity : uint8_t {
    UART_CFG_PARITY_NONE = 0,
    UART_CFG_PARITY_ODD = 1,
    UART_CFG_PARITY_EVEN = 2,
    UART_CFG_PARITY_MARK = 3,
    UART_CFG_PARITY_SPACE = 4,
};
enum uart_config_stop_bits : uint8_t {
    UART_CFG_STOP_BITS_0_5 = 0,
    UART_CFG_STOP_BITS_1 = 1,
    UART_CFG_STOP_BITS_1_5 = 2,
    UART_CFG_STOP_BITS_2 = 3,
};
enum uart_config_data_bits : uint8_t {
    UART_CFG_DATA_BITS_5 = 0,
    UART_CFG_DATA_BITS_6 = 1,
    UART_CFG_DATA_BITS_7 = 2,
    UART_CFG_DATA_BITS_8 = 3,
    UART_CFG_DATA_BITS_9 = 4,
};
enum uart_config_flow_control : uint8_t {
    UART_CFG_FLOW_CTRL_NONE = 0,
    UART_CFG_FLOW_CTRL_RTS_CTS = 1,
    UART_CFG_FLOW_CTRL_DTR_DSR = 2,
    UART_CFG_FLOW_CTRL_RS485 = 3,
};

struct uart_config {
    uint32_t baudrate;
    uint8_t parity;     // uart_config_parity
    uint8_t stop_bits;  // uart_config_stop_bits
    uint8_t data_bits;  // uart_config_data_bits
    uint8_t flow_ctrl;  // uart_config_flow_control
};

// Bits of uart_err_check().
#define UART_ERROR_OVERRUN BIT(0)  // a character arrived while the receive FIFO was full and was lost
#define UART_ERROR_PARITY BIT(1)
#define UART_ERROR_FRAMING BIT(2)  // a stop bit read as low
#define UART_BREAK BIT(3)          // the line was held low for a whole character

// The board's UART controllers, in the description's table order (device.controller is the position).
extern const struct device uart_devices[DT_UART_BUS_COUNT];

// 0, -EINVAL (a baud rate of 0), or -ENOTSUP for what the controller cannot do (5 to 8 data bits, parity
// none/odd/even, 1 or 2 stop bits, 144 to 9375000 baud).
int uart_configure(const struct device *dev, const struct uart_config *cfg);
int uart_config_get(const struct device *dev, struct uart_config *cfg);

// Waits until the transmit FIFO has room, then queues the byte.
void uart_poll_out(const struct device *dev, unsigned char c);
// 0 with a byte from the receive FIFO, -1 when it is empty.
int uart_poll_in(const struct device *dev, unsigned char *c);
// The UART_ERROR_* seen since the last call (cleared by reading them).
int uart_err_check(const struct device *dev);

// Runs in interrupt context while receive interrupts are enabled and the receive FIFO holds data.
typedef void (*uart_irq_callback_user_data_t)(const struct device *dev, void *user_data);
int uart_irq_callback_user_data_set(const struct device *dev, uart_irq_callback_user_data_t cb, void *user_data);
void uart_irq_rx_enable(const struct device *dev);
void uart_irq_rx_disable(const struct device *dev);
// Latches the interrupt state for the _ready queries; 1.
int uart_irq_update(const struct device *dev);
int uart_irq_rx_ready(const struct device *dev);
// Bytes taken from the receive FIFO (up to size).
int uart_fifo_read(const struct device *dev, uint8_t *rx_data, int size);
