// digitalio.DigitalInOut: one pin as an input (with an optional pull) or an output (push-pull or open
// drain); the port operations behind it and the protocol other drivers use for their control lines.
#pragma once
#include "py/obj.h"
#include "shared-bindings/microcontroller/Pin.h"

typedef enum { DIRECTION_INPUT = 0, DIRECTION_OUTPUT = 1 } digitalio_direction_t;
typedef enum { DRIVE_MODE_PUSH_PULL = 0, DRIVE_MODE_OPEN_DRAIN = 1 } digitalio_drive_mode_t;
typedef enum { PULL_NONE = 0, PULL_UP = 1, PULL_DOWN = 2 } digitalio_pull_t;
typedef enum { DIGITALINOUT_OK = 0, DIGITALINOUT_PIN_BUSY = 1, DIGITALINOUT_INVALID_PULL = 2 } digitalinout_result_t;

struct digitalio_digitalinout_obj_t;  // the port's object (ports/zephyr-kv/common-hal/digitalio)
typedef struct digitalio_digitalinout_obj_t digitalio_digitalinout_obj_t;

extern const qn_obj_type_t digitalio_digitalinout_type;
extern const qn_obj_type_t digitalio_direction_type;
extern const qn_obj_type_t digitalio_drive_mode_type;
extern const qn_obj_type_t digitalio_pull_type;

// The members as objects, and back (the converse raises for other objects as the binding's rules say).
qn_obj_t digitalio_direction_obj(digitalio_direction_t direction);
qn_obj_t digitalio_drive_mode_obj(digitalio_drive_mode_t drive_mode);
qn_obj_t digitalio_pull_obj(digitalio_pull_t pull);  // None for PULL_NONE
digitalio_pull_t digitalio_pull_from_obj(qn_obj_t obj);

// Port operations.
size_t common_hal_digitalio_digitalinout_size(void);
void common_hal_digitalio_validate_pin(qn_obj_t obj);
digitalinout_result_t common_hal_digitalio_digitalinout_construct(digitalio_digitalinout_obj_t *self,
                                                                  const mcu_pin_obj_t *pin);
void common_hal_digitalio_digitalinout_deinit(digitalio_digitalinout_obj_t *self);
bool common_hal_digitalio_digitalinout_deinited(digitalio_digitalinout_obj_t *self);
digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_input(digitalio_digitalinout_obj_t *self,
                                                                        digitalio_pull_t pull);
digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_output(digitalio_digitalinout_obj_t *self, bool value,
                                                                         digitalio_drive_mode_t drive_mode);
digitalio_direction_t common_hal_digitalio_digitalinout_get_direction(digitalio_digitalinout_obj_t *self);
void common_hal_digitalio_digitalinout_set_value(digitalio_digitalinout_obj_t *self, bool value);
bool common_hal_digitalio_digitalinout_get_value(digitalio_digitalinout_obj_t *self);
digitalinout_result_t common_hal_digitalio_digitalinout_set_drive_mode(digitalio_digitalinout_obj_t *self,
                                                                       digitalio_drive_mode_t drive_mode);
digitalio_drive_mode_t common_hal_digitalio_digitalinout_get_drive_mode(digitalio_digitalinout_obj_t *self);
digitalinout_result_t common_hal_digitalio_digitalinout_set_pull(digitalio_digitalinout_obj_t *self,
                                                                 digitalio_pull_t pull);
digitalio_pull_t common_hal_digitalio_digitalinout_get_pull(digitalio_digitalinout_obj_t *self);

// Raises the exception a port result stands for (nothing for DIGITALINOUT_OK).
void digitalinout_raise_result(digitalinout_result_t result);
