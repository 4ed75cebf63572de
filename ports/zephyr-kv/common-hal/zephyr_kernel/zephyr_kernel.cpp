// raise_zephyr_error: the error's name on the debug console, then OSError with its number.
#include "ports/zephyr-kv/common-hal/zephyr_kernel/zephyr_kernel.h"
#include "platform/log.h"
#include "py/runtime.h"

void raise_zephyr_error(int err) {
    if (err == 0) {
        return;
    }
    static const struct {
        int err;
        const char *name;
    } names[] = {{-134, "ENOTSUP"}, {-128, "ENOTCONN"}, {-127, "EISCONN"}, {-126, "ENETRESET"},
                 {-125, "EADDRNOTAVAIL"}, {-123, "EPROTONOSUPPORT"}, {-122, "EMSGSIZE"}, {-121, "EDESTADDRREQ"},
                 {-120, "EALREADY"}, {-112, "EADDRINUSE"}, {-88, "ENOSYS"}, {-22, "EINVAL"}, {-5, "EIO"}};
    const char *name = nullptr;
    for (const auto &n : names) {
        if (n.err == err) {
            name = n.name;
        }
    }
    if (name != nullptr) {
        printk("%s\n", name);
    } else {
        printk("Zephyr error %d\n", err);
    }
    qn_raise_OSError(-err);
}
