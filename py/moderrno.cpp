// The `errno` module: the board's error numbers (those OSError carries, py/objexcept.h) as constants,
// and errorcode, number -> name. Relies on py/objexcept.h and py/objmodule.h.
#include "py/objexcept.h"
#include "py/objmodule.h"

// One list feeds both tables, so a name and its number cannot drift apart.
#define ERRNO_LIST(X)                        \
    X(QN_QSTR_EPERM, QN_EPERM)               \
    X(QN_QSTR_ENOENT, QN_ENOENT)             \
    X(QN_QSTR_EIO, QN_EIO)                   \
    X(QN_QSTR_EBADF, QN_EBADF)               \
    X(QN_QSTR_EAGAIN, QN_EAGAIN)             \
    X(QN_QSTR_ENOMEM, QN_ENOMEM)             \
    X(QN_QSTR_EACCES, QN_EACCES)             \
    X(QN_QSTR_EBUSY, QN_EBUSY)               \
    X(QN_QSTR_EEXIST, QN_EEXIST)             \
    X(QN_QSTR_ENODEV, QN_ENODEV)             \
    X(QN_QSTR_EISDIR, QN_EISDIR)             \
    X(QN_QSTR_EINVAL, QN_EINVAL)             \
    X(QN_QSTR_ENOSPC, QN_ENOSPC)             \
    X(QN_QSTR_EROFS, QN_EROFS)               \
    X(QN_QSTR_EPIPE, QN_EPIPE)               \
    X(QN_QSTR_EOPNOTSUPP, QN_EOPNOTSUPP)     \
    X(QN_QSTR_ECONNRESET, QN_ECONNRESET)     \
    X(QN_QSTR_ENOBUFS, QN_ENOBUFS)           \
    X(QN_QSTR_ECONNREFUSED, QN_ECONNREFUSED) \
    X(QN_QSTR_EADDRINUSE, QN_EADDRINUSE)     \
    X(QN_QSTR_ECONNABORTED, QN_ECONNABORTED) \
    X(QN_QSTR_ETIMEDOUT, QN_ETIMEDOUT)       \
    X(QN_QSTR_EHOSTUNREACH, QN_EHOSTUNREACH) \
    X(QN_QSTR_EINPROGRESS, QN_EINPROGRESS)   \
    X(QN_QSTR_EALREADY, QN_EALREADY)         \
    X(QN_QSTR_ENOTCONN, QN_ENOTCONN)

#define ERRNO_CONSTANT(name, value) {QN_ROM_QSTR(name), QN_ROM_INT(value)},
#define ERRNO_CODE(name, value) {QN_ROM_INT(value), QN_ROM_QSTR(name)},

static const qn_rom_map_elem_t errorcode_table[] = {ERRNO_LIST(ERRNO_CODE)};
// Integer keys: a fixed ordered table whose keys are compared in full.
static const qn_obj_dict_t errorcode_dict = {
    {&qn_type_dict},
    {0, 1, 1, QN_ARRAY_SIZE(errorcode_table), QN_ARRAY_SIZE(errorcode_table), 0, (qn_map_elem_t *)errorcode_table}};

static const qn_rom_map_elem_t errno_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_errno)},
    {QN_ROM_QSTR(QN_QSTR_errorcode), QN_ROM_PTR(&errorcode_dict)},
    ERRNO_LIST(ERRNO_CONSTANT)};
QN_DEFINE_MODULE(qn_module_errno, errno_module_globals_table);
