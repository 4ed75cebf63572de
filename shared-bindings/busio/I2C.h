// busio.I2C: an I2C controller from two pins (or wrapped from the board description), its lock, scan and
// transfers; the port operations behind it, which firmware drivers (displays) call too.
#pragma once
#include "py/obj.h"
#include "shared-bindings/microcontroller/Pin.h"

struct busio_i2c_obj_t;  // the port's object (ports/zephyr-kv/common-hal/busio)
typedef struct busio_i2c_obj_t busio_i2c_obj_t;
struct device;

extern const qn_obj_type_t busio_i2c_type;

size_t common_hal_busio_i2c_size(void);
// Raises when the pins form no bus or the controller cannot be had.
void common_hal_busio_i2c_construct(busio_i2c_obj_t *self, const mcu_pin_obj_t *scl, const mcu_pin_obj_t *sda,
                                    uint32_t frequency, uint32_t timeout);
void common_hal_busio_i2c_construct_from_device(busio_i2c_obj_t *self, const struct device *i2c_device);
void common_hal_busio_i2c_deinit(busio_i2c_obj_t *self);
bool common_hal_busio_i2c_deinited(busio_i2c_obj_t *self);
void common_hal_busio_i2c_mark_deinit(busio_i2c_obj_t *self);
bool common_hal_busio_i2c_try_lock(busio_i2c_obj_t *self);
bool common_hal_busio_i2c_has_lock(busio_i2c_obj_t *self);
void common_hal_busio_i2c_unlock(busio_i2c_obj_t *self);
bool common_hal_busio_i2c_probe(busio_i2c_obj_t *self, uint8_t addr);
// 0 or a negative errno (-EIO, -EBUSY, -EOPNOTSUPP).
int common_hal_busio_i2c_write(busio_i2c_obj_t *self, uint16_t addr, const uint8_t *data, size_t len);
int common_hal_busio_i2c_read(busio_i2c_obj_t *self, uint16_t addr, uint8_t *data, size_t len);
int common_hal_busio_i2c_write_read(busio_i2c_obj_t *self, uint16_t addr, const uint8_t *out, size_t out_len,
                                    uint8_t *in, size_t in_len);
