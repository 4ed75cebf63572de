// rotaryio.IncrementalEncoder: a quadrature rotary encoder on two pins, decoded in the GPIO interrupt; the
// port operations behind it.
#pragma once
#include "py/obj.h"
#include "shared-bindings/microcontroller/Pin.h"

struct rotaryio_incrementalencoder_obj_t;  // the port's object (ports/zephyr-kv/common-hal/rotaryio)
typedef struct rotaryio_incrementalencoder_obj_t rotaryio_incrementalencoder_obj_t;

extern const qn_obj_type_t rotaryio_incrementalencoder_type;

size_t common_hal_rotaryio_incrementalencoder_size(void);
// Raises OSError with the driver's errno when the lines cannot be set up (nothing stays claimed).
void common_hal_rotaryio_incrementalencoder_construct(rotaryio_incrementalencoder_obj_t *self,
                                                      const mcu_pin_obj_t *pin_a, const mcu_pin_obj_t *pin_b);
void common_hal_rotaryio_incrementalencoder_deinit(rotaryio_incrementalencoder_obj_t *self);
bool common_hal_rotaryio_incrementalencoder_deinited(rotaryio_incrementalencoder_obj_t *self);
qn_int_t common_hal_rotaryio_incrementalencoder_get_position(rotaryio_incrementalencoder_obj_t *self);
void common_hal_rotaryio_incrementalencoder_set_position(rotaryio_incrementalencoder_obj_t *self, qn_int_t position);
qn_int_t common_hal_rotaryio_incrementalencoder_get_divisor(rotaryio_incrementalencoder_obj_t *self);
void common_hal_rotaryio_incrementalencoder_set_divisor(rotaryio_incrementalencoder_obj_t *self, qn_int_t divisor);
