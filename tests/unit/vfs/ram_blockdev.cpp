// The RAM block device's methods (readblocks, writeblocks, ioctl) and its type, with injectable write
// failures. Relies on the buffer protocol.
#include "ram_blockdev.h"

// Serves block reads and writes from the caller's memory. Both methods pass through transfer,
// which checks the range, counts writes and injects the planned failures; ioctl reports the
// geometry. Errors go back as negative errno values, not as exceptions.
static ram_blockdev_obj_t *dev(qn_obj_t o) {
    return (ram_blockdev_obj_t *)QN_OBJ_TO_PTR(o);
}

static qn_obj_t transfer(qn_obj_t self, qn_obj_t block_in, qn_obj_t buf_in, bool write) {
    qn_buffer_info_t info;
    // The access is named from the buffer's side: a device write reads from it.
    qn_get_buffer_raise(buf_in, &info, write ? QN_BUF_READ : QN_BUF_WRITE);
    size_t block = (size_t)qn_obj_get_int(block_in);
    // With 256 blocks, 1024 bytes at block 255 would end at 257 and are refused, before the write
    // is counted.
    if (info.len % 512 != 0 || block + info.len / 512 > dev(self)->blocks) {
        return QN_OBJ_NEW_SMALL_INT(-QN_EIO);
    }
    uint8_t *at = dev(self)->data + block * 512;
    // The order matters: reads never advance the count, and a broken device still counts its
    // writes. A failed write leaves the stored data unchanged.
    if (write && (dev(self)->writes++ == dev(self)->fail_write_at || dev(self)->broken)) {
        return QN_OBJ_NEW_SMALL_INT(-QN_EIO);
    }
    if (write) {
        memcpy(at, info.buf, info.len);
    } else {
        memcpy(info.buf, at, info.len);
    }
    return QN_OBJ_NEW_SMALL_INT(0);
}

static qn_obj_t readblocks(qn_obj_t self, qn_obj_t block, qn_obj_t buf) {
    return transfer(self, block, buf, false);
}
static QN_DEFINE_CONST_FUN_OBJ_3(readblocks_obj, readblocks);

static qn_obj_t writeblocks(qn_obj_t self, qn_obj_t block, qn_obj_t buf) {
    return transfer(self, block, buf, true);
}
static QN_DEFINE_CONST_FUN_OBJ_3(writeblocks_obj, writeblocks);

static qn_obj_t ioctl(qn_obj_t self, qn_obj_t op, qn_obj_t arg) {
    switch (QN_OBJ_SMALL_INT_VALUE(op)) {
        case QN_BLOCKDEV_IOCTL_BLOCK_COUNT:
            return QN_OBJ_NEW_SMALL_INT(dev(self)->blocks);
        case QN_BLOCKDEV_IOCTL_BLOCK_SIZE:
            return QN_OBJ_NEW_SMALL_INT(512);
        // Other requests need no work here and report success.
        default:
            return QN_OBJ_NEW_SMALL_INT(0);
    }
}
static QN_DEFINE_CONST_FUN_OBJ_3(ioctl_obj, ioctl);

static const qn_rom_map_elem_t ram_blockdev_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_readblocks), QN_ROM_PTR(&readblocks_obj)},
    {QN_ROM_QSTR(QN_QSTR_writeblocks), QN_ROM_PTR(&writeblocks_obj)},
    {QN_ROM_QSTR(QN_QSTR_ioctl), QN_ROM_PTR(&ioctl_obj)},
};
static QN_DEFINE_CONST_DICT(ram_blockdev_locals_dict, ram_blockdev_locals_table);
QN_DEFINE_CONST_OBJ_TYPE(ram_blockdev_type, QN_QSTR_object, QN_TYPE_FLAG_NONE, locals_dict, &ram_blockdev_locals_dict);
