// IncrementalEncoder over the GPIO driver: both lines claimed as inputs with pull-ups, an edge callback on
// each that samples both levels in interrupt context and feeds the portable decoder.
#include "shared-bindings/rotaryio/IncrementalEncoder.h"
#include <stddef.h>
#include "platform/errno_codes.h"
#include "platform/gpio.h"
#include "ports/zephyr-kv/common-hal/zephyr_kernel/zephyr_kernel.h"
#include "ports/zephyr-kv/modules/iobroker/iobroker.h"
#include "shared-module/rotaryio/softencoder.h"

struct encoder_callback {
    struct gpio_callback cb;
    rotaryio_incrementalencoder_obj_t *encoder;
};

struct rotaryio_incrementalencoder_obj_t {
    qn_obj_base_t base;
    const mcu_pin_obj_t *pin_a, *pin_b;  // pin_a null once deinitialised
    const struct device *port_a, *port_b;
    gpio_pin_t number_a, number_b;
    encoder_callback callback_a, callback_b;
    softencoder_t decoder;
};

size_t common_hal_rotaryio_incrementalencoder_size(void) { return sizeof(rotaryio_incrementalencoder_obj_t); }

static void incrementalencoder_gpio_callback(const struct device *port, struct gpio_callback *cb, gpio_port_pins_t pins) {
    rotaryio_incrementalencoder_obj_t *self = ((encoder_callback *)cb)->encoder;
    if (self->pin_a == nullptr) {
        return;
    }
    int a = gpio_pin_get(self->port_a, self->number_a);
    int b = gpio_pin_get(self->port_b, self->number_b);
    if (a >= 0 && b >= 0) {
        shared_module_softencoder_state_update(&self->decoder, (uint8_t)((a << 1) | b));
    }
}

// Undoes what construction did so far: callbacks (when installed), edge interrupts and the claims.
static void release(rotaryio_incrementalencoder_obj_t *self, bool a_claimed, bool b_claimed, int callbacks) {
    if (callbacks > 0) {
        gpio_pin_interrupt_configure(self->port_a, self->number_a, GPIO_INT_DISABLE);
        gpio_remove_callback(self->port_a, &self->callback_a.cb);
    }
    if (callbacks > 1) {
        gpio_pin_interrupt_configure(self->port_b, self->number_b, GPIO_INT_DISABLE);
        gpio_remove_callback(self->port_b, &self->callback_b.cb);
    }
    if (a_claimed) {
        iobroker_gpio_release(self->port_a, self->number_a);
    }
    if (b_claimed) {
        iobroker_gpio_release(self->port_b, self->number_b);
    }
    self->pin_a = self->pin_b = nullptr;
    self->port_a = self->port_b = nullptr;
}

static int setup_line(rotaryio_incrementalencoder_obj_t *self, const struct device *port, gpio_pin_t number,
                      encoder_callback *callback) {
    if (!device_is_ready(port)) {
        return -ENODEV;
    }
    int err = gpio_pin_configure(port, number, GPIO_INPUT | GPIO_PULL_UP);
    if (err != 0) {
        return err;
    }
    callback->encoder = self;
    gpio_init_callback(&callback->cb, incrementalencoder_gpio_callback, BIT(number));
    return gpio_add_callback(port, &callback->cb);
}

void common_hal_rotaryio_incrementalencoder_construct(rotaryio_incrementalencoder_obj_t *self,
                                                      const mcu_pin_obj_t *pin_a, const mcu_pin_obj_t *pin_b) {
    self->pin_a = nullptr;
    self->decoder.divisor = 4;
    int err = iobroker_gpio_allocate(pin_a->package_pin, &self->port_a, &self->number_a);
    if (err != 0) {
        raise_zephyr_error(err);
    }
    err = iobroker_gpio_allocate(pin_b->package_pin, &self->port_b, &self->number_b);
    if (err != 0) {
        release(self, true, false, 0);
        raise_zephyr_error(err);
    }
    int callbacks = 0;
    err = setup_line(self, self->port_a, self->number_a, &self->callback_a);
    callbacks += err == 0;
    if (err == 0) {
        err = setup_line(self, self->port_b, self->number_b, &self->callback_b);
        callbacks += err == 0;
    }
    if (err == 0) {
        err = gpio_pin_interrupt_configure(self->port_a, self->number_a, GPIO_INT_EDGE_BOTH);
    }
    if (err == 0) {
        err = gpio_pin_interrupt_configure(self->port_b, self->number_b, GPIO_INT_EDGE_BOTH);
    }
    if (err != 0) {
        release(self, true, true, callbacks);
        raise_zephyr_error(err);
    }
    int a = gpio_pin_get(self->port_a, self->number_a);
    int b = gpio_pin_get(self->port_b, self->number_b);
    shared_module_softencoder_state_init(&self->decoder, (uint8_t)(((a > 0) << 1) | (b > 0)));
    self->pin_b = pin_b;
    self->pin_a = pin_a;  // last: the callbacks ignore the encoder until here
}

bool common_hal_rotaryio_incrementalencoder_deinited(rotaryio_incrementalencoder_obj_t *self) {
    return self->pin_a == nullptr;
}

void common_hal_rotaryio_incrementalencoder_deinit(rotaryio_incrementalencoder_obj_t *self) {
    if (self->pin_a == nullptr) {
        return;
    }
    release(self, true, true, 2);
}

qn_int_t common_hal_rotaryio_incrementalencoder_get_position(rotaryio_incrementalencoder_obj_t *self) {
    return self->decoder.position;
}

void common_hal_rotaryio_incrementalencoder_set_position(rotaryio_incrementalencoder_obj_t *self, qn_int_t position) {
    self->decoder.position = position;
}

qn_int_t common_hal_rotaryio_incrementalencoder_get_divisor(rotaryio_incrementalencoder_obj_t *self) {
    return self->decoder.divisor;
}

void common_hal_rotaryio_incrementalencoder_set_divisor(rotaryio_incrementalencoder_obj_t *self, qn_int_t divisor) {
    self->decoder.divisor = (int8_t)divisor;
}
