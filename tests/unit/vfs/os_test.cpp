// The os-level operations over the mount table: listing, stat tuples, rename rules, removal errors,
// directories, the current directory with normalised paths, statvfs, and lookup across mounts.
#include <vector>
#include "platform/entropy.h"
#include "ram_blockdev.h"
#include "shared-bindings/os/__init__.h"
#include "vfs_fixture.h"

// Drives the os-level calls on the fixture's volume and compares their results as printed text,
// which checks types, order and values at once. Expected errors go through err_of, which turns the
// raised exception into its errno. Tests that need a second mount put a FAT volume over a RAM
// block device at /sd, where it covers the directory of that name on the first volume. Statements
// that may raise run inside EXPECT_NO_RAISE, so an error no test line expects fails that test.
class OsTest : public VolumeTest<> {
protected:
    static std::string listdir(const std::string &path) {
        qn_obj_t p = str_obj(path);
        return text_of(qn_vfs_listdir(1, &p));
    }

    // Gives -1 when f raises nothing; the failing-rename test below relies on that to tell success
    // from an error.
    static int err_of(std::function<void()> f) {
        return oserror_errno(catch_raise(f));
    }

    // A second FAT volume in RAM mounted at path.
    qn_obj_t mount_ram(std::vector<uint8_t> &storage, const char *path) {
        // The device keeps a pointer into storage, so the caller must neither resize nor destroy
        // the vector while the volume is in use. 256 blocks of 512 bytes make 128 KiB.
        qn_obj_t dev = ram_blockdev_new(storage, 256);
        // mkfs is fetched from the type because no volume object exists yet; the blank device is
        // formatted first and then wrapped.
        qn_obj_t mkfs = qn_load_attr(QN_OBJ_FROM_PTR(&qn_fat_vfs_type), QN_QSTR_mkfs);
        qn_call_function_1(mkfs, dev);
        qn_obj_t fs = qn_call_function_1(QN_OBJ_FROM_PTR(&qn_fat_vfs_type), dev);
        qn_vfs_mount_insert(fs, path);
        return fs;
    }
};

// In a stat tuple the first field is the mode (32768 for a file, 16384 for a directory), the
// seventh is the size and the last three are times. The five bytes of dated.txt therefore show as
// 5. The full root listing is compared before anything is written, since each new file would
// change it. A bytes path yields bytes names.
TEST_F(OsTest, ListdirAndStatTuples) {
    EXPECT_NO_RAISE({
        EXPECT_EQ(listdir("/"), "['.fseventsd', '.metadata_never_index', '.Trashes', '.Trash-1000', 'sd', "
                                "'settings.toml', 'code.py', 'lib']");
        EXPECT_EQ(listdir("/sd/"), "['placeholder.txt']");
        qn_obj_t b = qn_obj_new_bytes((const byte *)"/sd", 3);
        EXPECT_EQ(text_of(qn_vfs_listdir(1, &b)), "[b'placeholder.txt']");
        // 2003-02-01 12:00:00, a time whose seconds since 1970 fit a small int.
        override_fattime(((2003 - 1980) << 25) | (2 << 21) | (1 << 16) | (12 << 11));
        write_file("/dated.txt", "12345");
        EXPECT_EQ(text_of(qn_vfs_stat(str_obj("/dated.txt"))),
                  "(32768, 0, 0, 0, 0, 0, 5, 1044100800, 1044100800, 1044100800)");
        qn_vfs_mkdir(str_obj("/dated"));
        EXPECT_EQ(text_of(qn_vfs_stat(str_obj("/dated"))), "(16384, 0, 0, 0, 0, 0, 0, 1044100800, 1044100800, 1044100800)");
        // The VFS root answers itself; the volume's own root is dated 2000-01-01.
        EXPECT_EQ(text_of(qn_vfs_stat(str_obj("/"))), "(16384, 0, 0, 0, 0, 0, 0, 0, 0, 0)");
        qn_obj_t root = QN_OBJ_FROM_PTR(filesystem_korvy());
        EXPECT_EQ(text_of(call(root, QN_QSTR_stat, {str_obj("/")})),
                  "(16384, 0, 0, 0, 0, 0, 0, 946684800, 946684800, 946684800)");
        // Starter files carry the fixed FAT clock, 2016-09-01 16:43:34, beyond the small-int range.
        EXPECT_EQ(text_of(qn_vfs_stat(str_obj("/code.py"))),
                  "(32768, 0, 0, 0, 0, 0, 22, 1472748214, 1472748214, 1472748214)");
        EXPECT_EQ(err_of([] { qn_vfs_stat(str_obj("/nothing")); }), QN_ENOENT);
    });
}

// The protection flags are set last, because the earlier steps still have to create and remove
// entries. With both set, Python may not write, and each changing call answers EROFS even though
// its path is otherwise valid.
TEST_F(OsTest, RemoveRmdirMkdirErrors) {
    EXPECT_NO_RAISE({
        write_file("/f.txt", "x");
        EXPECT_EQ(err_of([] { qn_vfs_remove(str_obj("/lib")); }), QN_EISDIR);
        EXPECT_EQ(err_of([] { qn_vfs_rmdir(str_obj("/f.txt")); }), 20);  // ENOTDIR
        EXPECT_EQ(err_of([] { qn_vfs_rmdir(str_obj("/sd")); }), QN_EACCES);  // not empty
        EXPECT_EQ(err_of([] { qn_vfs_mkdir(str_obj("/")); }), QN_EEXIST);
        EXPECT_EQ(err_of([] { qn_vfs_mkdir(str_obj("/lib")); }), QN_EEXIST);
        EXPECT_EQ(err_of([] { qn_vfs_remove(str_obj("/none")); }), QN_ENOENT);
        EXPECT_EQ(err_of([] { qn_vfs_remove(str_obj("/")); }), QN_EPERM);
        qn_vfs_mkdir(str_obj("/new/"));
        qn_vfs_remove(str_obj("/f.txt"));
        qn_vfs_rmdir(str_obj("/new"));
        EXPECT_EQ(qn_vfs_import_stat("/new"), QN_IMPORT_STAT_NO_EXIST);
        EXPECT_EQ(qn_vfs_import_stat("/lib"), QN_IMPORT_STAT_DIR);
        EXPECT_EQ(qn_vfs_import_stat("code.py"), QN_IMPORT_STAT_FILE);
        // Write protection is checked before anything changes.
        filesystem_set_internal_concurrent_write_protection(true);
        filesystem_set_internal_writable_by_usb(true);
        EXPECT_EQ(err_of([] { qn_vfs_remove(str_obj("/code.py")); }), QN_EROFS);
        EXPECT_EQ(err_of([] { qn_vfs_mkdir(str_obj("/d")); }), QN_EROFS);
        EXPECT_EQ(err_of([] { qn_vfs_rename(str_obj("/code.py"), str_obj("/c.py")); }), QN_EROFS);
        EXPECT_EQ(raised(catch_raise([] {
                      // Setting the label writes to the volume as well, so it meets the same
                      // refusal as the os calls.
                      qn_store_attr(QN_OBJ_FROM_PTR(filesystem_korvy()), QN_QSTR_label, str_obj("X"));
                  })),
                  "OSError: Read-only filesystem");
        EXPECT_EQ(qn_load_attr(QN_OBJ_FROM_PTR(filesystem_korvy()), QN_QSTR_readonly), qn_const_true);
    });
}

// FAT names match without regard to case, so writing /CODE.PY rewrites the existing code.py, and
// source and target of the next rename are one entry. Removing the target first would destroy the
// source. The final search for a tilde checks that no old target is left behind under its
// temporary name.
TEST_F(OsTest, RenameOntoExistingNames) {
    EXPECT_NO_RAISE({
        write_file("/a.txt", "A");
        write_file("/b.txt", "B");
        // Onto another file: the target is replaced.
        qn_vfs_rename(str_obj("/a.txt"), str_obj("/b.txt"));
        EXPECT_EQ(read_file("/b.txt"), "A");
        EXPECT_EQ(qn_vfs_import_stat("/a.txt"), QN_IMPORT_STAT_NO_EXIST);
        // Case only: renamed in place, nothing lost.
        write_file("/CODE.PY", "print(1)\n");
        qn_vfs_rename(str_obj("/CODE.PY"), str_obj("/code.py"));
        EXPECT_EQ(read_file("/code.py"), "print(1)\n");
        EXPECT_NE(listdir("/").find("'code.py'"), std::string::npos) << listdir("/");
        EXPECT_EQ(listdir("/").find("CODE.PY"), std::string::npos);
        // Same name: nothing changes.
        qn_vfs_rename(str_obj("/code.py"), str_obj("/code.py"));
        EXPECT_EQ(read_file("/code.py"), "print(1)\n");
        // A directory target is kept.
        EXPECT_EQ(err_of([] { qn_vfs_rename(str_obj("/b.txt"), str_obj("/lib")); }), QN_EEXIST);
        EXPECT_EQ(read_file("/b.txt"), "A");
        EXPECT_EQ(listdir("/").find("~"), std::string::npos) << listdir("/");
    });
}

// Whichever write of a replacing rename fails, either the rename took effect or both files are as they
// were: the target is never removed before the source has its name.
TEST_F(OsTest, FailedReplacingRenameKeepsTheTarget) {
    // Declared outside the guarded block, since a raise jumps past destructors.
    std::vector<uint8_t> storage;
    // Element 1 of the readblocks slot is the device object itself, through which the test plants
    // failures. Each round lets k writes of the rename succeed and fails the next one, so the loop
    // walks the failure through the whole operation.
    EXPECT_NO_RAISE({
        qn_obj_t sd = mount_ram(storage, "/sd");
        ram_blockdev_obj_t *dev = (ram_blockdev_obj_t *)QN_OBJ_TO_PTR(((fs_user_mount_t *)QN_OBJ_TO_PTR(sd))->blockdev.readblocks[1]);
        int failures = 0;
        for (int k = 0; k < 12; k++) {
            write_file("/sd/src.txt", "source");
            write_file("/sd/dst.txt", "target");
            // The device compares its count before raising it: with 40 writes done and k = 2,
            // writes 40 and 41 pass and 42 fails.
            dev->fail_write_at = dev->writes + k;
            int err = err_of([] { qn_vfs_rename(str_obj("/sd/src.txt"), str_obj("/sd/dst.txt")); });
            // Disarmed at once; if the rename made k writes or fewer, the planned failure would
            // still lie ahead and hit the clean-up below.
            dev->fail_write_at = -1;
            // Checked to be above zero after the loop, as the test would prove nothing if no
            // failure ever reached the rename.
            failures += err != -1;
            // The outcome is judged by the source name and not by err, because a failure while
            // deleting the old target can raise after the rename took effect.
            bool moved = qn_vfs_import_stat("/sd/src.txt") == QN_IMPORT_STAT_NO_EXIST;
            if (moved) {
                EXPECT_EQ(read_file("/sd/dst.txt"), "source") << k;
            } else {
                // A source still in place must come with an error; a rename that silently did
                // nothing fails here.
                EXPECT_NE(err, -1) << k;
                EXPECT_EQ(read_file("/sd/dst.txt"), "target") << k;
                EXPECT_EQ(read_file("/sd/src.txt"), "source") << k;
            }
            qn_vfs_remove(str_obj("/sd/dst.txt"));
            for (const char *left : {"/sd/src.txt", "/sd/dst.txt.~0"}) {
                // Tested first because removing a missing name raises ENOENT, and which leftovers
                // exist depends on where the write failed.
                if (qn_vfs_import_stat(left) != QN_IMPORT_STAT_NO_EXIST) {
                    qn_vfs_remove(str_obj(left));  // a removal that failed leaves the old target aside
                }
            }
        }
        EXPECT_GT(failures, 0);
    });
}

// The first chdir resolves step by step: lib, root, lib, lib/x, lib. From /lib, three steps up
// stop at the root instead of failing. A chdir to a file raises and leaves the current directory
// as it was.
TEST_F(OsTest, CurrentDirectoryAndNormalisedPaths) {
    EXPECT_NO_RAISE({
        qn_vfs_mkdir(str_obj("/lib/x"));
        qn_vfs_chdir(str_obj("lib/../lib/./x/.."));
        EXPECT_EQ(text_of(qn_vfs_getcwd()), "'/lib'");
        write_file("mod.py", "m");
        EXPECT_EQ(read_file("/lib/mod.py"), "m");
        EXPECT_EQ(read_file("../lib/./mod.py"), "m");
        EXPECT_EQ(listdir("."), "['x', 'mod.py']");
        qn_vfs_chdir(str_obj("../../.."));
        EXPECT_EQ(text_of(qn_vfs_getcwd()), "'/'");
        EXPECT_EQ(err_of([] { qn_vfs_chdir(str_obj("/code.py")); }), QN_ENOENT);
        EXPECT_EQ(text_of(qn_vfs_getcwd()), "'/'");
    });
}

TEST_F(OsTest, LookupAcrossMountsUsesNormalisedPaths) {
    std::vector<uint8_t> storage;
    EXPECT_NO_RAISE({
        qn_obj_t sd = mount_ram(storage, "/sd");
        struct {
            const char *path;
            bool on_sd;
            const char *below;
        } cases[] = {
            {"/sd/x", true, "/x"},           {"/sd", true, "/"},          {"/./sd/x", true, "/x"},
            {"/lib/../sd//x/", true, "/x"},  {"/sdcard", false, "/sdcard"}, {"/sd/../code.py", false, "/code.py"},
        };
        for (const auto &c : cases) {
            // Reset for each case, so a lookup that sets nothing cannot pass on the previous
            // result.
            const char *below = nullptr;
            qn_vfs_mount_t *m = qn_vfs_lookup_path(c.path, &below);
            // These two are assertions that stop the test, because neither marker is a real mount
            // whose obj could be read below.
            ASSERT_NE(m, QN_VFS_NONE) << c.path;
            ASSERT_NE(m, QN_VFS_ROOT) << c.path;
            EXPECT_EQ(m->obj == sd, c.on_sd) << c.path;
            EXPECT_STREQ(below, c.below) << c.path;
        }
        const char *below;
        EXPECT_EQ(qn_vfs_lookup_path("/", &below), QN_VFS_ROOT);
        // Relative paths go to the current mount as they are; without one they count from the root.
        qn_vfs_mount_t *cur = qn_vfs_lookup_path("x/../y", &below);
        EXPECT_EQ(cur, QN_STATE_VM(vfs_cur));
        EXPECT_STREQ(below, "x/../y");
        QN_STATE_VM(vfs_cur) = nullptr;
        EXPECT_EQ(qn_vfs_lookup_path("sd/./x", &below)->obj, sd);
        EXPECT_STREQ(below, "/x");
        QN_STATE_VM(vfs_cur) = cur;
        EXPECT_EQ(qn_vfs_lookup_path("/./", &below), QN_VFS_ROOT);
        // The sd volume hides the placeholder; os calls reach it through the normalised path.
        write_file("/./sd/new.txt", "on sd");
        EXPECT_EQ(listdir("/sd"), "['new.txt']");
        EXPECT_EQ(err_of([] { qn_vfs_rename(str_obj("/sd/new.txt"), str_obj("/new.txt")); }), QN_EPERM);
        EXPECT_EQ(err_of([] { qn_vfs_mkdir(str_obj("/sd")); }), QN_EEXIST);
        qn_vfs_chdir(str_obj("/sd"));
        EXPECT_EQ(read_file("new.txt"), "on sd");
        qn_vfs_umount(sd);
        EXPECT_EQ(text_of(qn_vfs_getcwd()), "'/'");
        EXPECT_EQ(listdir("/sd"), "['placeholder.txt']");
    });
}

// The FAT entry count includes two reserved entries, hence the 2 taken from the total. Ten blocks
// of 512 bytes fill ten clusters, so the free count drops by exactly 10. The earlier figures are
// copied out as integers before v is pointed at the second tuple. Asking for /lib reports on the
// volume that holds it.
TEST_F(OsTest, StatvfsCountsClusters) {
    EXPECT_NO_RAISE({
        qn_obj_t before = qn_vfs_statvfs(str_obj("/"));
        size_t n;
        qn_obj_t *v;
        qn_obj_get_array(before, &n, &v);
        ASSERT_EQ(n, 10u);
        qn_int_t bsize = QN_OBJ_SMALL_INT_VALUE(v[0]), total = QN_OBJ_SMALL_INT_VALUE(v[2]);
        qn_int_t free_before = QN_OBJ_SMALL_INT_VALUE(v[3]);
        EXPECT_EQ(bsize, 512);
        EXPECT_EQ(total, (qn_int_t)filesystem_korvy()->fatfs.n_fatent - 2);
        EXPECT_EQ(v[9], QN_OBJ_NEW_SMALL_INT(255));
        write_file("/big.bin", std::string(10 * 512, 'b'));
        qn_obj_get_array(qn_vfs_statvfs(str_obj("/lib")), &n, &v);
        EXPECT_EQ(QN_OBJ_SMALL_INT_VALUE(v[3]), free_before - 10);
        EXPECT_EQ(v[3], v[4]);
    });
}

// Listings abandoned half way release their directory handles when collected, so the library's
// table of open objects never fills up.
TEST_F(OsTest, AbandonedListingsAreReleased) {
    EXPECT_NO_RAISE({
        for (int round = 0; round < 3; round++) {
            // The listings are made in a lambda so that its frame, with the last iterator in it,
            // has returned before the collection runs.
            [&] {
                for (int i = 0; i < 20; i++) {
                    qn_obj_t it = call(QN_OBJ_FROM_PTR(filesystem_korvy()), QN_QSTR_ilistdir, {str_obj("/")});
                    // One step out of the root's eight entries leaves the listing unfinished;
                    // three rounds abandon 60 of them.
                    call(it, QN_QSTR___next__);
                }
            }();
            gc_collect();
        }
        EXPECT_EQ(listdir("/sd"), "['placeholder.txt']");
    });
}

// The entropy failure is switched off again at the end, so that it does not outlast the check.
TEST_F(OsTest, UnameAndUrandom) {
    EXPECT_NO_RAISE({
        qn_obj_t u = os_uname();
        EXPECT_EQ(text_of(qn_load_attr(u, QN_QSTR_machine), PRINT_STR), "Raspberry Pi Pico 2 with rp2350a");
        EXPECT_EQ(text_of(qn_load_attr(u, QN_QSTR_version), PRINT_STR), "11.0.0-alpha.1 on 2026-09-24");
        EXPECT_EQ(text_of(u), "('rp2350a', 'rp2350a', '11.0.0', '11.0.0-alpha.1 on 2026-09-24', "
                              "'Raspberry Pi Pico 2 with rp2350a')");
        EXPECT_EQ(str_of(os_urandom(QN_OBJ_NEW_SMALL_INT(16))).size(), 16u);
        sim_entropy_set_failing(true);
        EXPECT_EQ(raised(catch_raise([] { os_urandom(QN_OBJ_NEW_SMALL_INT(4)); })),
                  "NotImplementedError: No hardware random available");
        sim_entropy_set_failing(false);
    });
}
