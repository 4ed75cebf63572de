// DigitalInOut over the GPIO driver: the broker's claim, line configuration for each direction, pull and
// drive mode, and levels (outputs read back the value last written).
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "platform/gpio.h"
#include "platform/log.h"
#include "ports/zephyr-kv/modules/iobroker/iobroker.h"

struct digitalio_digitalinout_obj_t {
    qn_obj_base_t base;
    const mcu_pin_obj_t *pin;  // null once deinitialised
    const struct device *port;
    gpio_pin_t number;
    digitalio_direction_t direction;
    bool value;
    digitalio_drive_mode_t drive_mode;
    digitalio_pull_t pull;
};

size_t common_hal_digitalio_digitalinout_size(void) { return sizeof(digitalio_digitalinout_obj_t); }

void common_hal_digitalio_validate_pin(qn_obj_t obj) {}

digitalinout_result_t common_hal_digitalio_digitalinout_construct(digitalio_digitalinout_obj_t *self,
                                                                  const mcu_pin_obj_t *pin) {
    self->pin = nullptr;
    if (iobroker_gpio_allocate(pin->package_pin, &self->port, &self->number) < 0) {
        return DIGITALINOUT_PIN_BUSY;
    }
    self->pin = pin;
    if (!device_is_ready(self->port)) {
        printk("Port device not ready\n");
        common_hal_digitalio_digitalinout_deinit(self);
        return DIGITALINOUT_PIN_BUSY;
    }
    if (gpio_pin_configure(self->port, self->number, GPIO_INPUT) != 0) {
        common_hal_digitalio_digitalinout_deinit(self);
        return DIGITALINOUT_PIN_BUSY;
    }
    self->direction = DIRECTION_INPUT;
    self->value = false;
    self->drive_mode = DRIVE_MODE_PUSH_PULL;
    self->pull = PULL_NONE;
    return DIGITALINOUT_OK;
}

bool common_hal_digitalio_digitalinout_deinited(digitalio_digitalinout_obj_t *self) { return self->pin == nullptr; }

void common_hal_digitalio_digitalinout_deinit(digitalio_digitalinout_obj_t *self) {
    if (self->pin == nullptr) {
        return;
    }
    iobroker_gpio_release(self->port, self->number);
    self->pin = nullptr;
}

// A refused configuration is reported (not lost) and leaves the line and the object as they were.
digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_input(digitalio_digitalinout_obj_t *self,
                                                                        digitalio_pull_t pull) {
    digitalinout_result_t result = common_hal_digitalio_digitalinout_set_pull(self, pull);
    if (result == DIGITALINOUT_OK) {
        self->direction = DIRECTION_INPUT;
    }
    return result;
}

digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_output(digitalio_digitalinout_obj_t *self, bool value,
                                                                         digitalio_drive_mode_t drive_mode) {
    digitalinout_result_t result = common_hal_digitalio_digitalinout_set_drive_mode(self, drive_mode);
    if (result != DIGITALINOUT_OK) {
        return result;
    }
    self->direction = DIRECTION_OUTPUT;
    common_hal_digitalio_digitalinout_set_value(self, value);
    return DIGITALINOUT_OK;
}

digitalio_direction_t common_hal_digitalio_digitalinout_get_direction(digitalio_digitalinout_obj_t *self) {
    return self->direction;
}

void common_hal_digitalio_digitalinout_set_value(digitalio_digitalinout_obj_t *self, bool value) {
    int err = gpio_pin_set(self->port, self->number, value);
    if (err != 0) {
        printk("Failed to set value %d\n", err);
    }
    self->value = value;
}

bool common_hal_digitalio_digitalinout_get_value(digitalio_digitalinout_obj_t *self) {
    if (self->direction == DIRECTION_OUTPUT) {
        return self->value;
    }
    return gpio_pin_get(self->port, self->number) == 1;
}

digitalinout_result_t common_hal_digitalio_digitalinout_set_drive_mode(digitalio_digitalinout_obj_t *self,
                                                                       digitalio_drive_mode_t drive_mode) {
    gpio_flags_t flags = drive_mode == DRIVE_MODE_OPEN_DRAIN ? (GPIO_OUTPUT | GPIO_OPEN_DRAIN) : GPIO_OUTPUT;
    int err = gpio_pin_configure(self->port, self->number, flags);
    if (err != 0) {
        printk("Failed to set drive mode %d\n", err);
        return DIGITALINOUT_PIN_BUSY;
    }
    self->drive_mode = drive_mode;
    return DIGITALINOUT_OK;
}

digitalio_drive_mode_t common_hal_digitalio_digitalinout_get_drive_mode(digitalio_digitalinout_obj_t *self) {
    return self->drive_mode;
}

digitalinout_result_t common_hal_digitalio_digitalinout_set_pull(digitalio_digitalinout_obj_t *self,
                                                                 digitalio_pull_t pull) {
    gpio_flags_t flags = GPIO_INPUT;
    if (pull == PULL_UP) {
        flags |= GPIO_PULL_UP;
    } else if (pull == PULL_DOWN) {
        flags |= GPIO_PULL_DOWN;
    }
    if (gpio_pin_configure(self->port, self->number, flags) != 0) {
        return DIGITALINOUT_INVALID_PULL;
    }
    self->pull = pull;
    return DIGITALINOUT_OK;
}

digitalio_pull_t common_hal_digitalio_digitalinout_get_pull(digitalio_digitalinout_obj_t *self) { return self->pull; }
