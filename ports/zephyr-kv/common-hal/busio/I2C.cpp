// busio.I2C over the I2C driver: controllers allocated by their pins through the broker (or wrapped from
// the board description), the object's lock, and transfers as message lists with the results mapped to
// the few errors a program sees.
#include "shared-bindings/busio/I2C.h"
#include "platform/i2c.h"
#include "platform/kernel.h"
#include "ports/zephyr-kv/common-hal/zephyr_kernel/zephyr_kernel.h"
#include "ports/zephyr-kv/modules/iobroker/iobroker.h"
#include "py/runtime.h"

// Gives a program an I2C controller to lock, configure and transfer on. Construction gets the
// device from the broker, hands it to the from-device constructor for the common state, then sets
// the bus speed. Writes and reads become message lists that go through one helper, while a probe
// calls the driver itself. A null i2c_device marks a dead object, which locking and the helper
// check first. Taking the lock is left to the caller: the transfers don't look at has_lock.
struct busio_i2c_obj_t {
    qn_obj_base_t base;
    const struct device *i2c_device;  // null once deinitialised
    const mcu_pin_obj_t *sda;
    const mcu_pin_obj_t *scl;
    struct k_mutex mutex;
    bool has_lock;
    bool dynamic;  // made from pins: deinit gives the controller back
};

size_t common_hal_busio_i2c_size(void) { return sizeof(busio_i2c_obj_t); }

// Also the first half of construction from pins. With dynamic false, deinit and mark_deinit leave
// the object alone, so a wrapped controller stays usable.
void common_hal_busio_i2c_construct_from_device(busio_i2c_obj_t *self, const struct device *i2c_device) {
    self->i2c_device = i2c_device;
    k_mutex_init(&self->mutex);
    self->sda = nullptr;
    self->scl = nullptr;
    self->has_lock = false;
    self->dynamic = false;
}

void common_hal_busio_i2c_construct(busio_i2c_obj_t *self, const mcu_pin_obj_t *scl, const mcu_pin_obj_t *sda,
                                    uint32_t frequency, uint32_t timeout) {
    // If an error below is raised before a controller is assigned, the object already reads as
    // deinitialised.
    self->i2c_device = nullptr;
    const struct device *dev;
    int err = iobroker_i2c_allocate(sda->package_pin, scl->package_pin, &dev);
    // Each failing branch raises and doesn't come back, so dev is set by the time it is used
    // below.
    if (err == -ENODEV) {
        qn_raise_ValueError(QN_ERROR_TEXT("All I2C peripherals are in use"));
    } else if (err == -EBUSY) {
        qn_raise_ValueError(QN_ERROR_TEXT("Internal resource(s) in use"));
    } else if (err != 0) {
        qn_raise_NotImplementedError_varg(QN_ERROR_TEXT("Use device tree to define %q devices"), QN_QSTR_I2C);
    }
    common_hal_busio_i2c_construct_from_device(self, dev);
    // These follow the shared constructor because it clears them. dynamic must be true before the
    // first failure path, or deinit would return early and the controller would stay allocated.
    self->sda = sda;
    self->scl = scl;
    self->dynamic = true;
    err = device_init(dev);
    // A controller that was initialised earlier reports -EALREADY, which is fine here.
    if (err < 0 && err != -EALREADY) {
        common_hal_busio_i2c_deinit(self);
        raise_zephyr_error(err);
    }
    // Picks the slowest grade that covers the request: 100000 gives standard, 250000 gives fast,
    // and 400001 or more gives fast plus.
    uint32_t speed = frequency <= 100000 ? I2C_SPEED_STANDARD : frequency <= 400000 ? I2C_SPEED_FAST : I2C_SPEED_FAST_PLUS;
    err = i2c_configure(dev, I2C_SPEED_SET(speed) | I2C_MODE_CONTROLLER);
    if (err != 0) {
        common_hal_busio_i2c_deinit(self);
        raise_zephyr_error(err);
    }
}

bool common_hal_busio_i2c_deinited(busio_i2c_obj_t *self) { return self->i2c_device == nullptr; }

// A second call finds the null pointer and does nothing, so the controller is released once. The
// release comes before the pointer is cleared because the broker needs it.
void common_hal_busio_i2c_deinit(busio_i2c_obj_t *self) {
    if (!self->dynamic || self->i2c_device == nullptr) {
        return;
    }
    iobroker_release(self->i2c_device);
    self->sda = nullptr;
    self->scl = nullptr;
    self->i2c_device = nullptr;
}

// Forgets the controller without telling the broker; a later deinit then sees null and releases
// nothing.
void common_hal_busio_i2c_mark_deinit(busio_i2c_obj_t *self) {
    if (self->dynamic) {
        self->i2c_device = nullptr;
    }
}

// A second try_lock fails even for the holder: a program that locks twice is told the bus is taken.
bool common_hal_busio_i2c_try_lock(busio_i2c_obj_t *self) {
    // The flag does the refusing for the holder: a kernel mutex can be locked again by the thread
    // that owns it, so k_mutex_lock alone would succeed.
    if (self->i2c_device == nullptr || self->has_lock) {
        return false;
    }
    self->has_lock = k_mutex_lock(&self->mutex, K_NO_WAIT) == 0;
    return self->has_lock;
}

bool common_hal_busio_i2c_has_lock(busio_i2c_obj_t *self) { return self->has_lock; }

void common_hal_busio_i2c_unlock(busio_i2c_obj_t *self) {
    if (self->has_lock) {
        self->has_lock = false;
        k_mutex_unlock(&self->mutex);
    }
}

// Success and -EBUSY pass through and -ENOTSUP becomes -EOPNOTSUPP. Other driver errors, such as
// -ENXIO, come out as -EIO, as does a deinitialised object.
static int transfer(busio_i2c_obj_t *self, struct i2c_msg *msgs, uint8_t n, uint16_t addr) {
    if (self->i2c_device == nullptr) {
        return -EIO;
    }
    int err = i2c_transfer(self->i2c_device, msgs, n, addr);
    if (err == 0 || err == -EBUSY) {
        return err;
    }
    return err == -ENOTSUP ? -EOPNOTSUPP : -EIO;
}

bool common_hal_busio_i2c_probe(busio_i2c_obj_t *self, uint8_t addr) {
    // A write of no bytes puts just the address on the bus, so success means a device acknowledged
    // it. A null buffer will do as the length is 0.
    struct i2c_msg msg = {nullptr, 0, I2C_MSG_WRITE | I2C_MSG_STOP};
    return self->i2c_device != nullptr && i2c_transfer(self->i2c_device, &msg, 1, addr) == 0;
}

int common_hal_busio_i2c_write(busio_i2c_obj_t *self, uint16_t addr, const uint8_t *data, size_t len) {
    // The cast drops const because the message type serves both directions; a write message is
    // just read from.
    struct i2c_msg msg = {(uint8_t *)data, (uint32_t)len, I2C_MSG_WRITE | I2C_MSG_STOP};
    return transfer(self, &msg, 1, addr);
}

int common_hal_busio_i2c_read(busio_i2c_obj_t *self, uint16_t addr, uint8_t *data, size_t len) {
    // An empty read succeeds without touching the bus, even on a deinitialised object. An empty
    // write does go to the driver.
    if (len == 0) {
        return 0;
    }
    struct i2c_msg msg = {data, (uint32_t)len, I2C_MSG_READ | I2C_MSG_STOP};
    return transfer(self, &msg, 1, addr);
}

int common_hal_busio_i2c_write_read(busio_i2c_obj_t *self, uint16_t addr, const uint8_t *out, size_t out_len,
                                    uint8_t *in, size_t in_len) {
    struct i2c_msg msgs[2] = {
        {(uint8_t *)out, (uint32_t)out_len, I2C_MSG_WRITE},
        {in, (uint32_t)in_len, I2C_MSG_READ | I2C_MSG_STOP | I2C_MSG_RESTART},
    };
    return transfer(self, msgs, 2, addr);
}
