// The UART driver (platform/uart.h) over the simulated controllers of sim/uart.h: configuration checked as
// the RP2350's UART would, polled output, and the receive interrupt raised in interrupt context while data
// waits in the receive FIFO. Lines are routed to it by the pin control driver.
#include "platform/uart.h"
#include "platform/errno_codes.h"
#include "platform/kernel.h"
#include "platform/sim_irq.h"
#include "sim/uart.h"

namespace {
struct uart_state {
    struct uart_config config;
    uart_irq_callback_user_data_t callback;
    void *user_data;
    bool rx_irq;      // receive interrupts enabled (atomic: the line's thread reads it)
    bool irq_queued;  // the receive interrupt is queued and has not run yet (atomic)
    bool rx_ready;    // latched by uart_irq_update
    int errors;
    bool configured;
};
uart_state states[DT_UART_BUS_COUNT];

// The controller's reference clock over 16 sets the fastest rate; the 16-bit divisor the slowest.
constexpr uint32_t CLK_PERI_HZ = 150000000;
constexpr uint32_t BAUD_MAX = CLK_PERI_HZ / 16;
constexpr uint32_t BAUD_MIN = CLK_PERI_HZ / 16 / 65535 + 1;

uart_state *state_of(const struct device *dev) {
    if (dev == nullptr || dev < &uart_devices[0] || dev >= &uart_devices[DT_UART_BUS_COUNT]) {
        return nullptr;
    }
    uart_state &s = states[dev->controller];
    if (!s.configured) {
        s.config = {115200, UART_CFG_PARITY_NONE, UART_CFG_STOP_BITS_1, UART_CFG_DATA_BITS_8, UART_CFG_FLOW_CTRL_NONE};
        s.configured = true;
    }
    return &s;
}

void queue_interrupt(unsigned uart);

// In interrupt context. The receive interrupt stays asserted while data waits: what the callback leaves
// raises it again.
void rx_interrupt(void *arg) {
    const struct device *dev = (const struct device *)arg;
    uart_state &s = states[dev->controller];
    __atomic_store_n(&s.irq_queued, false, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&s.rx_irq, __ATOMIC_SEQ_CST) && s.callback != nullptr) {
        s.callback(dev, s.user_data);
        queue_interrupt(dev->controller);
    }
}

// Queues the receive interrupt once while it is enabled and data waits. From any thread, and without
// waiting for the firmware to unmask interrupts, so that the line goes on meanwhile.
void queue_interrupt(unsigned uart) {
    uart_state &s = states[uart];
    if (__atomic_load_n(&s.rx_irq, __ATOMIC_SEQ_CST) && sim_uart_rx_pending(uart) &&
        !__atomic_exchange_n(&s.irq_queued, true, __ATOMIC_SEQ_CST) &&
        sim_irq_raise(rx_interrupt, (void *)&uart_devices[uart]) != 0) {
        __atomic_store_n(&s.irq_queued, false, __ATOMIC_SEQ_CST);
    }
}

}  // namespace

#define UART_DEVICE(i) {dt_uart_buses[i].name, (uint8_t)(i), 0}
static_assert(DT_UART_BUS_COUNT == 2, "one device entry per UART of the board description");
const struct device uart_devices[DT_UART_BUS_COUNT] = {UART_DEVICE(0), UART_DEVICE(1)};

int uart_configure(const struct device *dev, const struct uart_config *cfg) {
    uart_state *s = state_of(dev);
    if (s == nullptr) {
        return -EINVAL;
    }
    if (cfg->baudrate == 0) {
        return -EINVAL;
    }
    if (cfg->baudrate < BAUD_MIN || cfg->baudrate > BAUD_MAX || cfg->data_bits > UART_CFG_DATA_BITS_8 ||
        cfg->parity > UART_CFG_PARITY_EVEN ||
        (cfg->stop_bits != UART_CFG_STOP_BITS_1 && cfg->stop_bits != UART_CFG_STOP_BITS_2) ||
        cfg->flow_ctrl > UART_CFG_FLOW_CTRL_RTS_CTS) {
        return -ENOTSUP;
    }
    s->config = *cfg;
    sim_uart_format_t f = {cfg->baudrate, (uint8_t)(5 + cfg->data_bits),
                           cfg->parity == UART_CFG_PARITY_ODD    ? SIM_UART_PARITY_ODD
                           : cfg->parity == UART_CFG_PARITY_EVEN ? SIM_UART_PARITY_EVEN
                                                                 : SIM_UART_PARITY_NONE,
                           (uint8_t)(cfg->stop_bits == UART_CFG_STOP_BITS_2 ? 2 : 1)};
    sim_uart_configure(dev->controller, &f);
    return 0;
}

int uart_config_get(const struct device *dev, struct uart_config *cfg) {
    uart_state *s = state_of(dev);
    if (s == nullptr) {
        return -EINVAL;
    }
    *cfg = s->config;
    return 0;
}

void uart_poll_out(const struct device *dev, unsigned char c) {
    if (state_of(dev) != nullptr) {
        sim_uart_send(dev->controller, c);
    }
}

int uart_poll_in(const struct device *dev, unsigned char *c) {
    sim_uart_char_t got;
    if (state_of(dev) == nullptr || !sim_uart_receive(dev->controller, &got)) {
        return -1;
    }
    *c = (unsigned char)got.data;
    return 0;
}

int uart_err_check(const struct device *dev) {
    uart_state *s = state_of(dev);
    if (s == nullptr) {
        return 0;
    }
    unsigned key = irq_lock();
    int errors = s->errors | (sim_uart_take_overrun(dev->controller) ? UART_ERROR_OVERRUN : 0);
    s->errors = 0;
    irq_unlock(key);
    return errors;
}

int uart_irq_callback_user_data_set(const struct device *dev, uart_irq_callback_user_data_t cb, void *user_data) {
    uart_state *s = state_of(dev);
    if (s == nullptr) {
        return -EINVAL;
    }
    unsigned key = irq_lock();
    s->callback = cb;
    s->user_data = user_data;
    irq_unlock(key);
    sim_uart_set_rx_notify(dev->controller, queue_interrupt);
    return 0;
}

void uart_irq_rx_enable(const struct device *dev) {
    uart_state *s = state_of(dev);
    if (s == nullptr) {
        return;
    }
    __atomic_store_n(&s->rx_irq, true, __ATOMIC_SEQ_CST);
    queue_interrupt(dev->controller);
}

void uart_irq_rx_disable(const struct device *dev) {
    uart_state *s = state_of(dev);
    if (s == nullptr) {
        return;
    }
    __atomic_store_n(&s->rx_irq, false, __ATOMIC_SEQ_CST);
}

int uart_irq_update(const struct device *dev) {
    uart_state *s = state_of(dev);
    if (s != nullptr) {
        s->rx_ready = sim_uart_rx_pending(dev->controller);
    }
    return 1;
}

int uart_irq_rx_ready(const struct device *dev) {
    uart_state *s = state_of(dev);
    return s != nullptr && __atomic_load_n(&s->rx_irq, __ATOMIC_SEQ_CST) && s->rx_ready ? 1 : 0;
}

int uart_fifo_read(const struct device *dev, uint8_t *rx_data, int size) {
    uart_state *s = state_of(dev);
    int n = 0;
    sim_uart_char_t c;
    while (s != nullptr && n < size && sim_uart_receive(dev->controller, &c)) {
        s->errors |= (c.framing_error ? UART_ERROR_FRAMING : 0) | (c.parity_error ? UART_ERROR_PARITY : 0) |
                     (c.brk ? UART_BREAK : 0);
        rx_data[n++] = (uint8_t)c.data;
    }
    return n;
}
