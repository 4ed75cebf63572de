// The port side of `os`: random bytes from the RTOS's cryptographic source.
// Relies on platform/entropy.h.
#include "platform/entropy.h"
#include "shared-bindings/os/__init__.h"

bool common_hal_os_urandom(uint8_t *buf, size_t len) {
    return sys_csrand_get(buf, len) == 0;
}
