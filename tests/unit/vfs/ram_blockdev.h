// A block device in RAM with the Python method protocol (readblocks, writeblocks, ioctl), for VfsFat
// objects made as a program would make them. Relies on the object model and the buffer protocol.
#pragma once
#include <string.h>
#include <vector>
#include "extmod/vfs.h"
#include "py/runtime.h"

typedef struct {
    qn_obj_base_t base;
    uint8_t *data;
    size_t blocks;
    int writes;         // writeblocks calls so far
    int fail_write_at;  // the call with this count fails; -1 = none
    bool broken;        // every write fails
} ram_blockdev_obj_t;

extern const qn_obj_type_t ram_blockdev_type;

// A device of n blocks over the caller's storage (n * 512 bytes, kept alive by the caller).
inline qn_obj_t ram_blockdev_new(std::vector<uint8_t> &storage, size_t n) {
    storage.assign(n * 512, 0);
    ram_blockdev_obj_t *o = qn_obj_malloc(ram_blockdev_obj_t, &ram_blockdev_type);
    o->data = storage.data();
    o->blocks = n;
    o->writes = 0;
    o->fail_write_at = -1;
    o->broken = false;
    return QN_OBJ_FROM_PTR(o);
}
