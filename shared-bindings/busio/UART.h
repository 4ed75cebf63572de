// busio.UART: a serial port on pins (or wrapping a UART device of the board description), a byte stream with
// a receive queue filled in interrupt context; the port operations behind it.
#pragma once
#include "py/obj.h"
#include "shared-bindings/microcontroller/Pin.h"

struct device;

typedef enum { BUSIO_UART_PARITY_NONE = 0, BUSIO_UART_PARITY_EVEN = 1, BUSIO_UART_PARITY_ODD = 2 } busio_uart_parity_t;

struct busio_uart_obj_t;  // the port's object (ports/zephyr-kv/common-hal/busio)
typedef struct busio_uart_obj_t busio_uart_obj_t;

extern const qn_obj_type_t busio_uart_type;
extern const qn_obj_type_t busio_uart_parity_type;

// Port operations.
size_t common_hal_busio_uart_size(void);
void common_hal_busio_uart_construct(busio_uart_obj_t *self, const mcu_pin_obj_t *tx, const mcu_pin_obj_t *rx,
                                     const mcu_pin_obj_t *rts, const mcu_pin_obj_t *cts,
                                     const mcu_pin_obj_t *rs485_dir, bool rs485_invert, uint32_t baudrate,
                                     uint8_t bits, busio_uart_parity_t parity, uint8_t stop, qn_float_t timeout,
                                     uint16_t receiver_buffer_size, byte *receiver_buffer, bool sigint_enabled);
// Wraps a configured device; receiver_buffer (receiver_buffer_size bytes) is the caller's and must outlive it.
void common_hal_busio_uart_construct_from_device(busio_uart_obj_t *self, const struct device *uart_device,
                                                 uint16_t receiver_buffer_size, byte *receiver_buffer);
void common_hal_busio_uart_deinit(busio_uart_obj_t *self);
bool common_hal_busio_uart_deinited(busio_uart_obj_t *self);
// Bytes taken (waiting up to the timeout for each); raises a pending exception such as KeyboardInterrupt.
size_t common_hal_busio_uart_read(busio_uart_obj_t *self, uint8_t *data, size_t len);
size_t common_hal_busio_uart_write(busio_uart_obj_t *self, const uint8_t *data, size_t len);
uint32_t common_hal_busio_uart_get_baudrate(busio_uart_obj_t *self);
void common_hal_busio_uart_set_baudrate(busio_uart_obj_t *self, uint32_t baudrate);
qn_float_t common_hal_busio_uart_get_timeout(busio_uart_obj_t *self);
void common_hal_busio_uart_set_timeout(busio_uart_obj_t *self, qn_float_t timeout);
qn_float_t common_hal_busio_uart_get_write_timeout(busio_uart_obj_t *self);
void common_hal_busio_uart_set_write_timeout(busio_uart_obj_t *self, qn_float_t write_timeout);
uint32_t common_hal_busio_uart_rx_characters_available(busio_uart_obj_t *self);
void common_hal_busio_uart_clear_rx_buffer(busio_uart_obj_t *self);
bool common_hal_busio_uart_ready_to_tx(busio_uart_obj_t *self);
