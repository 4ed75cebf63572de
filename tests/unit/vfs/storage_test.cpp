// storage rules (mount, umount, getmount, remount, USB-drive calls), VfsFat over a Python-style device, the
// end-of-run unmount closing open files, writability, locks and the flush countdown.
#include <vector>
#include "py/map.h"
#include "ram_blockdev.h"
#include "shared-bindings/storage/__init__.h"
#include "supervisor/shared/background_callback.h"
#include "vfs_fixture.h"

extern const qn_obj_module_t qn_module_storage;

class StorageTest : public VolumeTest<> {
protected:
    static qn_obj_t storage_fun(qstr name) {
        qn_map_elem_t *e = qn_map_lookup(&qn_module_storage.globals->map, QN_OBJ_NEW_QSTR(name), QN_MAP_LOOKUP);
        return e != nullptr ? e->value : QN_OBJ_NULL;
    }

    // storage.<name>(*args, **kw) with keyword pairs given as (qstr, value). No container that owns
    // memory: a raise jumps past destructors.
    static qn_obj_t st(qstr name, std::initializer_list<qn_obj_t> args,
                       std::initializer_list<std::pair<qstr, qn_obj_t>> kw = {}) {
        qn_obj_t all[16];
        size_t n = 0;
        for (qn_obj_t a : args) {
            all[n++] = a;
        }
        for (const auto &p : kw) {
            all[n++] = QN_OBJ_NEW_QSTR(p.first);
            all[n++] = p.second;
        }
        return qn_call_function_n_kw(storage_fun(name), args.size(), kw.size(), all);
    }

    static qn_obj_t new_vfs(std::vector<uint8_t> &storage, bool format) {
        qn_obj_t dev = ram_blockdev_new(storage, 256);
        if (format) {
            qn_call_function_1(qn_load_attr(QN_OBJ_FROM_PTR(&qn_fat_vfs_type), QN_QSTR_mkfs), dev);
        }
        return qn_call_function_1(QN_OBJ_FROM_PTR(&qn_fat_vfs_type), dev);
    }
};

TEST_F(StorageTest, MountRules) {
    std::vector<uint8_t> a, b;
    EXPECT_NO_RAISE({
        qn_obj_t fs = new_vfs(a, true);
        qn_vfs_mkdir(str_obj("/mnt"));
        write_file("/file.txt", "f");
        EXPECT_EQ(raised(catch_raise([&] { st(QN_QSTR_mount, {fs, str_obj("/file.txt")}); })),
                  "RuntimeError: Mount point directory missing");
        EXPECT_EQ(raised(catch_raise([&] { st(QN_QSTR_mount, {fs, str_obj("/nodir")}); })),
                  "RuntimeError: Mount point directory missing");
        st(QN_QSTR_mount, {fs, str_obj("mnt")});  // relative: made absolute
        EXPECT_EQ(st(QN_QSTR_getmount, {str_obj("/mnt")}), fs);
        EXPECT_EQ(oserror_errno(catch_raise([&] { st(QN_QSTR_getmount, {str_obj("/mnt/x")}); })), QN_EINVAL);
        qn_obj_t other = new_vfs(b, true);
        EXPECT_EQ(oserror_errno(catch_raise([&] { st(QN_QSTR_mount, {other, str_obj("/mnt")}); })), QN_EPERM);
        qn_vfs_mkdir(str_obj("/mnt/inner"));
        EXPECT_EQ(oserror_errno(catch_raise([&] { st(QN_QSTR_mount, {other, str_obj("/mnt/inner")}); })), QN_EPERM);
        EXPECT_EQ(raised(catch_raise([&] { st(QN_QSTR_mount, {str_obj("x"), str_obj("/mnt")}); })).substr(0, 9), "TypeError");
        // A mounted volume that the USB host may write is read-only for Python.
        qn_obj_t ro = new_vfs(b, true);
        qn_vfs_mkdir(str_obj("/ro"));
        st(QN_QSTR_mount, {ro, str_obj("/ro")}, {{QN_QSTR_readonly, qn_const_true}});
        EXPECT_EQ(qn_load_attr(ro, QN_QSTR_readonly), qn_const_true);
        EXPECT_EQ(oserror_errno(catch_raise([&] { write_file("/ro/x", "x"); })), QN_EROFS);
        st(QN_QSTR_umount, {str_obj("/mnt")});
        st(QN_QSTR_umount, {ro});
        EXPECT_EQ(oserror_errno(catch_raise([&] { st(QN_QSTR_umount, {str_obj("/mnt")}); })), QN_EINVAL);
        EXPECT_EQ(oserror_errno(catch_raise([&] { st(QN_QSTR_umount, {ro}); })), QN_EINVAL);
        EXPECT_EQ(QN_STATE_VM(vfs_mount_table)->next, nullptr);
    });
}

TEST_F(StorageTest, BlankDeviceNeedsMkfs) {
    std::vector<uint8_t> a;
    EXPECT_NO_RAISE({
        qn_obj_t fs = new_vfs(a, false);
        EXPECT_EQ(oserror_errno(catch_raise([&] { call(fs, QN_QSTR_mount, {qn_const_false, qn_const_false}); })), QN_ENODEV);
        call(fs, QN_QSTR_mount, {qn_const_false, qn_const_true});
        call(fs, QN_QSTR_mkdir, {str_obj("/made")});
        EXPECT_EQ(text_of(call(call(fs, QN_QSTR_ilistdir, {str_obj("/")}), QN_QSTR___next__)), "('made', 16384, 0, 0)");
        // The single-partition volume starts at block 0 with the boot signature.
        EXPECT_EQ(a[510], 0x55);
        EXPECT_EQ(a[511], 0xAA);
        qn_store_attr(fs, QN_QSTR_label, str_obj("DATA"));
        EXPECT_EQ(text_of(qn_load_attr(fs, QN_QSTR_label), PRINT_STR), "DATA");
    });
}

TEST_F(StorageTest, RemountDecidesWhoWrites) {
    EXPECT_NO_RAISE({
        fs_user_mount_t *vfs = filesystem_korvy();
        filesystem_set_internal_concurrent_write_protection(true);
        filesystem_set_internal_writable_by_usb(true);
        EXPECT_EQ(oserror_errno(catch_raise([&] { open_file("/x.txt", "w"); })), QN_EROFS);
        EXPECT_TRUE(blockdev_lock(vfs));  // the USB host holds the drive
        EXPECT_FALSE(filesystem_lock(vfs));
        EXPECT_EQ(oserror_errno(catch_raise([&] { st(QN_QSTR_remount, {str_obj("/lib")}); })), QN_EINVAL);
        st(QN_QSTR_remount, {str_obj("/")}, {{QN_QSTR_readonly, qn_const_false}});
        write_file("/x.txt", "python writes");
        EXPECT_FALSE(filesystem_is_writable_by_usb(vfs));
        EXPECT_FALSE(vfs->blockdev.flags & QN_BLOCKDEV_FLAG_LOCKED);
        st(QN_QSTR_remount, {str_obj("/"), qn_const_true}, {{QN_QSTR_disable_concurrent_write_protection, qn_const_true}});
        EXPECT_TRUE(filesystem_is_writable_by_usb(vfs));
        EXPECT_TRUE(filesystem_is_writable_by_python(vfs));
        for (qstr q : {QN_QSTR_disable_usb_drive, QN_QSTR_enable_usb_drive, QN_QSTR_unsafe_disable_usb_drive}) {
            EXPECT_EQ(raised(catch_raise([&] { st(q, {}); })), "RuntimeError: Cannot change USB devices now");
        }
        EXPECT_EQ(raised(catch_raise([&] { st(QN_QSTR_erase_filesystem, {}, {{QN_QSTR_extended, qn_const_true}}); })),
                  "NotImplementedError: extended=True");
    });
}

// The end of a run unmounts volumes that live on the Python heap; files still open on them are
// written back and closed first.
TEST_F(StorageTest, HeapMountTeardownClosesOpenFiles) {
    std::vector<uint8_t> a;
    EXPECT_NO_RAISE({
        qn_obj_t fs = new_vfs(a, true);
        st(QN_QSTR_mount, {fs, str_obj("/sd")});
        qn_obj_t f = open_file("/sd/log.txt", "w");
        call(f, QN_QSTR_write, {str_obj("last words")});
        qn_obj_t g = open_file("/sd/other.txt", "w");
        call(g, QN_QSTR_write, {str_obj("more")});
        qn_obj_t keep = open_file("/code.py", "r");  // on the internal volume: untouched
        qn_vfs_umount_heap_mounts();
        EXPECT_EQ(QN_STATE_VM(vfs_mount_table)->next, nullptr);
        EXPECT_EQ(QN_STATE_VM(vfs_cur), QN_STATE_VM(vfs_mount_table));
        EXPECT_EQ(oserror_errno(catch_raise([&] { call(f, QN_QSTR_write, {str_obj("late")}); })), QN_EINVAL);
        EXPECT_EQ(str_of(call(keep, QN_QSTR_read)).size(), 22u);
        // Mounted again, the device holds what was written.
        qn_obj_t again = qn_call_function_1(QN_OBJ_FROM_PTR(&qn_fat_vfs_type),
                                            ((fs_user_mount_t *)QN_OBJ_TO_PTR(fs))->blockdev.readblocks[1]);
        st(QN_QSTR_mount, {again, str_obj("/sd")});
        EXPECT_EQ(read_file("/sd/log.txt"), "last words");
        EXPECT_EQ(read_file("/sd/other.txt"), "more");
        // A device that fails at the end of the run does not stop the teardown.
        call(open_file("/sd/log.txt", "a"), QN_QSTR_write, {str_obj("!")});
        ((ram_blockdev_obj_t *)QN_OBJ_TO_PTR(((fs_user_mount_t *)QN_OBJ_TO_PTR(again))->blockdev.readblocks[1]))->broken = true;
        qn_vfs_umount_heap_mounts();
        EXPECT_EQ(QN_STATE_VM(vfs_mount_table)->next, nullptr);
    });
}

TEST_F(StorageTest, LocksNestAndTheUsbHostExcludesWorkflows) {
    fs_user_mount_t *vfs = filesystem_korvy();
    filesystem_set_internal_concurrent_write_protection(true);
    filesystem_set_internal_writable_by_usb(true);
    EXPECT_FALSE(filesystem_is_writable_by_python(vfs));
    EXPECT_TRUE(filesystem_lock(vfs));
    EXPECT_TRUE(filesystem_lock(vfs));
    EXPECT_TRUE(filesystem_is_writable_by_python(vfs));  // the firmware itself writes
    filesystem_unlock(vfs);
    EXPECT_TRUE(vfs->blockdev.flags & QN_BLOCKDEV_FLAG_LOCKED);
    EXPECT_FALSE(blockdev_lock(vfs));
    filesystem_unlock(vfs);
    EXPECT_FALSE(vfs->blockdev.flags & QN_BLOCKDEV_FLAG_LOCKED);
    EXPECT_FALSE(filesystem_is_writable_by_python(vfs));
    EXPECT_TRUE(blockdev_lock(vfs));
    EXPECT_FALSE(filesystem_lock(vfs));
    blockdev_unlock(vfs);
    EXPECT_TRUE(filesystem_lock(vfs));
    filesystem_unlock(vfs);
}

// The writability table: USB-writable (0x10), protection (0x20), firmware override (0x80).
TEST_F(StorageTest, WhoMayWrite) {
    struct {
        uint16_t flags;
        bool python, usb;
    } cases[] = {
        {0x00, true, true},  {0x10, true, true},  {0x20, true, false},
        {0x30, false, true}, {0xb0, true, true},  {0xa0, true, true},
    };
    fs_user_mount_t *vfs = filesystem_korvy();
    for (const auto &c : cases) {
        vfs->blockdev.flags = (uint16_t)((vfs->blockdev.flags & ~0xb0) | c.flags);
        EXPECT_EQ(filesystem_is_writable_by_python(vfs), c.python) << c.flags;
        EXPECT_EQ(filesystem_is_writable_by_usb(vfs), c.usb) << c.flags;
    }
}

// The flush countdown: a request every 1000 ticks, served by the background work.
TEST_F(StorageTest, TickRequestsAFlushEverySecond) {
    filesystem_flush();
    uint8_t block[512];
    ASSERT_EQ(flash_read_blocks(block, 5000, 1), 0u);
    ASSERT_EQ(flash_write_blocks(block, 5000, 1), 0u);  // same data: only the dirty mark matters
    EXPECT_TRUE(supervisor_flash_is_dirty());
    for (int i = 0; i < 999; i++) {
        filesystem_tick();
    }
    filesystem_background();
    EXPECT_TRUE(supervisor_flash_is_dirty());
    filesystem_tick();
    filesystem_background();
    EXPECT_FALSE(supervisor_flash_is_dirty());
    // The whole chain: the dirty mark turns the supervisor tick on, a second of ticks requests the
    // flush, and the background work writes the page back.
    ASSERT_EQ(flash_write_blocks(block, 5000, 1), 0u);
    sim_clock_advance(K_MSEC(1100).ticks);
    background_callback_run_all();
    EXPECT_FALSE(supervisor_flash_is_dirty());
}
