// The errno message texts and names; relies on the message texts (translate.h) and the built-in names.
#include "py/errno_text.h"
#include "py/qstr.h"
#include "py/qntext.h"

typedef struct {
    uint8_t errno_val;
    qn_rom_error_text_t text;
} errno_message_t;

// Each number here also appears in errno_names, so a message that cannot be expanded still has a
// name to fall back on.
static const errno_message_t errno_messages[] = {
    {1, QN_ERROR_TEXT("Operation not permitted")},
    {2, QN_ERROR_TEXT("No such file/directory")},
    {5, QN_ERROR_TEXT("Input/output error")},
    {13, QN_ERROR_TEXT("Permission denied")},
    {17, QN_ERROR_TEXT("File exists")},
    {19, QN_ERROR_TEXT("No such device")},
    {22, QN_ERROR_TEXT("Invalid argument")},
    {28, QN_ERROR_TEXT("No space left on device")},
    {30, QN_ERROR_TEXT("Read-only filesystem")},
};

typedef struct {
    uint8_t errno_val;
    uint16_t name;
} errno_name_t;

// The names of the errno module's constants.
static const errno_name_t errno_names[] = {
    {1, QN_QSTR_EPERM},
    {2, QN_QSTR_ENOENT},
    {5, QN_QSTR_EIO},
    {9, QN_QSTR_EBADF},
    {11, QN_QSTR_EAGAIN},
    {12, QN_QSTR_ENOMEM},
    {13, QN_QSTR_EACCES},
    {16, QN_QSTR_EBUSY},
    {17, QN_QSTR_EEXIST},
    {19, QN_QSTR_ENODEV},
    {21, QN_QSTR_EISDIR},
    {22, QN_QSTR_EINVAL},
    {28, QN_QSTR_ENOSPC},
    {30, QN_QSTR_EROFS},
    {95, QN_QSTR_EOPNOTSUPP},
    {104, QN_QSTR_ECONNRESET},
    {105, QN_QSTR_ENOBUFS},
    {111, QN_QSTR_ECONNREFUSED},
    {112, QN_QSTR_EADDRINUSE},
    {113, QN_QSTR_ECONNABORTED},
    {116, QN_QSTR_ETIMEDOUT},
    {118, QN_QSTR_EHOSTUNREACH},
    {119, QN_QSTR_EINPROGRESS},
    {120, QN_QSTR_EALREADY},
    {128, QN_QSTR_ENOTCONN},
};

const char *qn_common_errno_to_str(qn_int_t errno_val, char *buf, size_t len) {
    for (const errno_message_t &m : errno_messages) {
        // The stored byte is widened for this comparison, so 258 does not match entry 2.
        if (m.errno_val == errno_val) {
            // The size is checked before anything is expanded, so a buffer that is too short is
            // left untouched.
            if (buf != nullptr && len >= decompress_length(m.text)) {
                return decompress(m.text, buf);
            }
            // Leaves only the message search: errno 2 with a null buf goes on to the names and
            // yields "ENOENT".
            break;
        }
    }
    for (const errno_name_t &n : errno_names) {
        if (n.errno_val == errno_val) {
            // This text is the interned one and buf is not written, so callers must use the
            // returned pointer rather than buf.
            return qstr_str(n.name);
        }
    }
    // Reached by numbers in neither table, such as 3.
    return nullptr;
}
