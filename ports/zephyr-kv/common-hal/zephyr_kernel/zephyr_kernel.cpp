// raise_zephyr_error: the driver errors the port reports by name on the debug console, then OSError.
#include "ports/zephyr-kv/common-hal/zephyr_kernel/zephyr_kernel.h"
#include "platform/errno_codes.h"
#include "platform/log.h"
#include "py/runtime.h"

// Returns without effect for 0. Any other value is compared with a table of negated errno codes,
// and its name, or its number when no entry matches, is printed before the exception is raised.
// The sign is flipped for Python: -EINVAL prints EINVAL and raises OSError with the positive
// EINVAL.
void raise_zephyr_error(int err) {
    if (err == 0) {
        return;
    }
    static const struct {
        int err;
        const char *name;
    } names[] = {
        {-ENOTSUP, "ENOTSUP"},       {-ENOTCONN, "ENOTCONN"},         {-EISCONN, "EISCONN"},
        {-ENETRESET, "ENETRESET"},   {-EADDRNOTAVAIL, "EADDRNOTAVAIL"}, {-EPROTONOSUPPORT, "EPROTONOSUPPORT"},
        {-EMSGSIZE, "EMSGSIZE"},     {-EDESTADDRREQ, "EDESTADDRREQ"},   {-EALREADY, "EALREADY"},
        {-EADDRINUSE, "EADDRINUSE"}, {-ENOSYS, "ENOSYS"},               {-EINVAL, "EINVAL"},
        {-EIO, "EIO"},
    };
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
