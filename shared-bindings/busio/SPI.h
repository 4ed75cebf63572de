// busio.SPI: an SPI controller from its clock and data pins (or wrapped from the board description), its
// lock, configuration and transfers; the port operations behind it, which firmware drivers call too.
#pragma once
#include "py/obj.h"
#include "shared-bindings/microcontroller/Pin.h"

struct busio_spi_obj_t;  // the port's object (ports/zephyr-kv/common-hal/busio)
typedef struct busio_spi_obj_t busio_spi_obj_t;
struct device;

extern const qn_obj_type_t busio_spi_type;

size_t common_hal_busio_spi_size(void);
// Raises when the pins form no bus or the controller cannot be had. mosi or miso may be null.
void common_hal_busio_spi_construct(busio_spi_obj_t *self, const mcu_pin_obj_t *clock, const mcu_pin_obj_t *mosi,
                                    const mcu_pin_obj_t *miso, bool half_duplex);
void common_hal_busio_spi_construct_from_device(busio_spi_obj_t *self, const struct device *spi_device);
void common_hal_busio_spi_deinit(busio_spi_obj_t *self);
bool common_hal_busio_spi_deinited(busio_spi_obj_t *self);
void common_hal_busio_spi_mark_deinit(busio_spi_obj_t *self);
bool common_hal_busio_spi_configure(busio_spi_obj_t *self, uint32_t baudrate, uint8_t polarity, uint8_t phase,
                                    uint8_t bits);
bool common_hal_busio_spi_try_lock(busio_spi_obj_t *self);
bool common_hal_busio_spi_has_lock(busio_spi_obj_t *self);
void common_hal_busio_spi_unlock(busio_spi_obj_t *self);
// Retries try_lock, running background work, until it succeeds, timeout_ms pass or Ctrl-C is pending.
bool common_hal_busio_spi_wait_for_lock(busio_spi_obj_t *self, uint32_t timeout_ms);
// False on a failed transfer. A Ctrl-C during a transfer cancels it (the buffers are free again at
// once) and raises KeyboardInterrupt.
bool common_hal_busio_spi_write(busio_spi_obj_t *self, const uint8_t *data, size_t len);
bool common_hal_busio_spi_read(busio_spi_obj_t *self, uint8_t *data, size_t len, uint8_t write_value);
bool common_hal_busio_spi_transfer(busio_spi_obj_t *self, const uint8_t *data_out, uint8_t *data_in, size_t len);
uint32_t common_hal_busio_spi_get_frequency(busio_spi_obj_t *self);
uint8_t common_hal_busio_spi_get_phase(busio_spi_obj_t *self);
uint8_t common_hal_busio_spi_get_polarity(busio_spi_obj_t *self);
