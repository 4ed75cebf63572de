// The `os` module: path and directory functions over the VFS, sync, uname and urandom.
// Relies on extmod/vfs.h and the port's random source (common_hal_os_urandom).
#pragma once
#include "py/obj.h"

// Fills buf with len bytes from the cryptographic random source; false when the source fails.
bool common_hal_os_urandom(uint8_t *buf, size_t len);

qn_obj_t os_uname(void);
qn_obj_t os_urandom(qn_obj_t n_in);

