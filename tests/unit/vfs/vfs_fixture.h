// A fresh KORVY volume on the simulated flash (an image file per test program) under an interpreter heap,
// with helpers for files and OSError numbers. Relies on the interpreter fixture and the filesystem bring-up.
#pragma once
#include <stdlib.h>
#include <unistd.h>
#include <functional>
#include <string>
#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "platform/sim_clock.h"
#include "sim/flash.h"
#include "sim/sim_options.h"
#include "supervisor/flash.h"
#include "supervisor/shared/filesystem.h"
#include "support/interp_fixture.h"

// The body raises nothing (commas allowed).
#define EXPECT_NO_RAISE(...)                               \
    do {                                                   \
        auto body_ = [&] { __VA_ARGS__; };                 \
        EXPECT_EQ(raised(catch_raise(body_)), "");         \
    } while (0)

// The errno of an OSError, or -1 for anything else.
inline int oserror_errno(qn_obj_t exc) {
    if (exc == QN_NULL_OBJ || !qn_obj_is_subclass_fast(qn_obj_get_type(exc), &qn_type_OSError)) {
        return -1;
    }
    qn_obj_exception_t *e = qn_obj_exception_get_native(exc);
    return e->args->len == 0 || !qn_obj_is_small_int(e->args->items[0]) ? -1 : (int)QN_OBJ_SMALL_INT_VALUE(e->args->items[0]);
}

inline qn_obj_t str_obj(const std::string &s) {
    return qn_obj_new_str(s.data(), s.size());
}

inline std::string str_of(qn_obj_t o) {
    size_t len;
    const char *d = qn_obj_str_get_data(o, &len);
    return std::string(d, len);
}

template <size_t HeapBytes = 256 * 1024, TestInit Init = TestInit::interpreter>
class VolumeTest : public InterpreterTest<HeapBytes, Init> {
protected:
    static inline std::string image;

    static void SetUpTestSuite() {
        char path[] = "/tmp/kv_vfs_XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        unlink(path);  // the chip creates it erased
        image = path;
        sim_clock_set_virtual(true);  // the supervisor tick runs only when a test moves the clock
        sim_options.image_path = image.c_str();
        ASSERT_EQ(sim_flash_board_open(), 0);
    }

    static void TearDownTestSuite() {
        unlink(image.c_str());
    }

    void SetUp() override {
        InterpreterTest<HeapBytes, Init>::SetUp();
        override_fattime(0);
        ASSERT_TRUE(filesystem_init(true, true));
    }

    void TearDown() override {
        filesystem_flush();
        InterpreterTest<HeapBytes, Init>::TearDown();
    }

    static qn_obj_t open_file(const std::string &path, const char *mode = "r") {
        qn_obj_t args[2] = {str_obj(path), qn_obj_new_str_from_cstr(mode)};
        return qn_vfs_open(2, args, nullptr);
    }

    // Calls a method of an object by name.
    static qn_obj_t call(qn_obj_t obj, qstr method, std::initializer_list<qn_obj_t> args = {}) {
        qn_obj_t c[2 + 4];
        qn_load_method(obj, method, c);
        size_t n = 0;
        for (qn_obj_t a : args) {
            c[2 + n++] = a;
        }
        return qn_call_method_n_kw(n, 0, c);
    }

    static void write_file(const std::string &path, const std::string &content) {
        qn_obj_t f = open_file(path, "wb");
        qn_obj_t data = qn_obj_new_bytes((const byte *)content.data(), content.size());
        call(f, QN_QSTR_write, {data});
        call(f, QN_QSTR_close);
    }

    static std::string read_file(const std::string &path) {
        qn_obj_t f = open_file(path, "rb");
        qn_obj_t data = call(f, QN_QSTR_read);
        call(f, QN_QSTR_close);
        return str_of(data);
    }
};
