// The block device under a FAT mount: direct functions for the flash, or a device object's Python methods
// (guarded, so a raise never crosses the FAT library). Relies on py/runtime.h and fixed bytearrays.
#include <string.h>
#include "extmod/vfs_fat.h"
#include "py/objbytearray.h"
#include "py/runtime.h"

void qn_vfs_blockdev_init(qn_vfs_blockdev_t *self, qn_obj_t bdev) {
    qn_load_method(bdev, QN_QSTR_readblocks, self->readblocks);
    qn_load_method_maybe(bdev, QN_QSTR_writeblocks, self->writeblocks);
    qn_load_method_maybe(bdev, QN_QSTR_ioctl, self->u.ioctl);
    if (self->u.ioctl[0] != QN_OBJ_NULL) {
        self->flags |= QN_BLOCKDEV_FLAG_HAVE_IOCTL;
        qn_obj_t bs = qn_vfs_blockdev_ioctl(self, QN_BLOCKDEV_IOCTL_BLOCK_SIZE, 0);
        if (bs != QN_OBJ_NULL && qn_obj_is_small_int(bs) && QN_OBJ_SMALL_INT_VALUE(bs) > 0) {
            self->block_size = (size_t)QN_OBJ_SMALL_INT_VALUE(bs);
        }
    } else {
        qn_load_method_maybe(bdev, QN_QSTR_sync, self->u.old.sync);
        qn_load_method(bdev, QN_QSTR_count, self->u.old.count);
    }
}

// Calls a prepared method with n arguments; null when it raised.
static qn_obj_t call_guarded(qn_obj_t *call, size_t n_args) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qn_obj_t r = qn_call_method_n_kw(n_args, 0, call);
        nlr_pop();
        return r;
    }
    return QN_OBJ_NULL;
}

// None or a non-negative int is success.
static int python_result(qn_obj_t r) {
    if (r == QN_OBJ_NULL) {
        return -QN_EIO;
    }
    if (r == qn_const_none) {
        return 0;
    }
    qn_int_t v;
    if (qn_obj_get_int_maybe(r, &v)) {
        return v < 0 ? (int)v : 0;
    }
    return 0;
}

// The blocks handed to a Python readblocks/writeblocks: a fixed-size bytearray over the FAT library's
// buffer, so the device can index, slice and measure it (there is no memoryview type yet). The buffer may
// be freed once the call returns (mkfs's work area is), so a device that keeps the object finds it empty.
static int call_with_blocks(qn_obj_t *call, size_t block_num, const void *buf, size_t len) {
    qn_obj_t blocks = qn_obj_new_bytearray_by_ref(len, (void *)buf);
    call[2] = qn_obj_new_int_from_uint(block_num);
    call[3] = blocks;
    qn_obj_t r = call_guarded(call, 2);
    qn_obj_bytearray_release_ref(blocks);
    return python_result(r);
}

int qn_vfs_blockdev_read(qn_vfs_blockdev_t *self, size_t block_num, size_t num_blocks, uint8_t *buf) {
    if (self->flags & QN_BLOCKDEV_FLAG_NATIVE) {
        qn_vfs_native_readblocks_t f = (qn_vfs_native_readblocks_t)self->readblocks[2];
        return f(buf, (uint32_t)block_num, (uint32_t)num_blocks) == 0 ? 0 : -QN_EIO;
    }
    qn_obj_t call[4] = {self->readblocks[0], self->readblocks[1]};
    return call_with_blocks(call, block_num, buf, num_blocks * self->block_size);
}

int qn_vfs_blockdev_write(qn_vfs_blockdev_t *self, size_t block_num, size_t num_blocks, const uint8_t *buf) {
    if (self->writeblocks[0] == QN_OBJ_NULL) {
        return -QN_EROFS;
    }
    if (self->flags & QN_BLOCKDEV_FLAG_NATIVE) {
        qn_vfs_native_writeblocks_t f = (qn_vfs_native_writeblocks_t)self->writeblocks[2];
        return f(buf, (uint32_t)block_num, (uint32_t)num_blocks) == 0 ? 0 : -QN_EIO;
    }
    qn_obj_t call[4] = {self->writeblocks[0], self->writeblocks[1]};
    return call_with_blocks(call, block_num, buf, num_blocks * self->block_size);
}

qn_obj_t qn_vfs_blockdev_ioctl(qn_vfs_blockdev_t *self, uintptr_t cmd, uintptr_t arg) {
    if (self->flags & QN_BLOCKDEV_FLAG_NATIVE) {
        qn_vfs_native_ioctl_t f = (qn_vfs_native_ioctl_t)self->u.ioctl[0];
        uint32_t result = 0;
        return f((uint32_t)cmd, &result) ? qn_obj_new_int_from_uint(result) : qn_const_none;
    }
    if (self->flags & QN_BLOCKDEV_FLAG_HAVE_IOCTL) {
        qn_obj_t call[4] = {self->u.ioctl[0], self->u.ioctl[1], QN_OBJ_NEW_SMALL_INT(cmd), QN_OBJ_NEW_SMALL_INT(arg)};
        return call_guarded(call, 2);
    }
    // The older protocol: sync() and count() only.
    if (cmd == QN_BLOCKDEV_IOCTL_SYNC && self->u.old.sync[0] != QN_OBJ_NULL) {
        qn_obj_t call[2] = {self->u.old.sync[0], self->u.old.sync[1]};
        return call_guarded(call, 0);
    }
    if (cmd == QN_BLOCKDEV_IOCTL_BLOCK_COUNT) {
        qn_obj_t call[2] = {self->u.old.count[0], self->u.old.count[1]};
        return call_guarded(call, 0);
    }
    return qn_const_none;
}
