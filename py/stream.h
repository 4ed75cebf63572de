// The stream protocol every byte-moving type offers through its protocol slot, the transfer loop and
// the generic stream methods (read, readline, write, seek...) built on it. Relies on py/obj.h, py/runtime.h.
#pragma once
#include "py/obj.h"

typedef qn_int_t qn_off_t;  // a position in a stream

#define QN_STREAM_ERROR ((qn_uint_t)(-1))

// ioctl requests.
#define QN_STREAM_FLUSH (1)
#define QN_STREAM_SEEK (2)
#define QN_STREAM_POLL (3)
#define QN_STREAM_CLOSE (4)
#define QN_STREAM_GET_BUFFER_SIZE (5)  // preferred read size; types that cannot say fail with EINVAL

#define QN_STREAM_POLL_RD (0x0001)
#define QN_STREAM_POLL_WR (0x0004)
#define QN_STREAM_POLL_HUP (0x0010)  // reported whether asked for or not: no more input will come

// Transfer flags of qn_stream_rw.
#define QN_STREAM_RW_READ (0)
#define QN_STREAM_RW_ONCE (1)
#define QN_STREAM_RW_WRITE (2)

// Needs of qn_get_stream_raise.
#define QN_STREAM_OP_READ (1)
#define QN_STREAM_OP_WRITE (2)
#define QN_STREAM_OP_IOCTL (4)

typedef struct _qn_stream_seek_t {
    qn_off_t offset;
    int whence;
} qn_stream_seek_t;

typedef struct _qn_stream_p_t {
    uint16_t name;  // QN_QSTR_protocol_stream: identifies the record for qn_proto_get
    uint8_t is_text : 1;
    uint8_t pyserial_readinto_compatibility : 1;
    uint8_t pyserial_read_compatibility : 1;
    uint8_t pyserial_dont_return_none_compatibility : 1;
    // Each returns a byte count (read: 0 = end of data) or QN_STREAM_ERROR with *errcode set.
    qn_uint_t (*read)(qn_obj_t obj, void *buf, qn_uint_t size, int *errcode);
    qn_uint_t (*write)(qn_obj_t obj, const void *buf, qn_uint_t size, int *errcode);
    qn_uint_t (*ioctl)(qn_obj_t obj, qn_uint_t request, uintptr_t arg, int *errcode);
} qn_stream_p_t;

const qn_stream_p_t *qn_get_stream(qn_obj_t obj);
const qn_stream_p_t *qn_get_stream_raise(qn_obj_t obj, int flags);

qn_uint_t qn_stream_rw(qn_obj_t obj, void *buf, qn_uint_t size, int *errcode, byte flags);
#define qn_stream_write_exactly(obj, buf, size, err) qn_stream_rw(obj, (void *)(buf), size, err, QN_STREAM_RW_WRITE)
#define qn_stream_read_exactly(obj, buf, size, err) qn_stream_rw(obj, buf, size, err, QN_STREAM_RW_READ)

qn_obj_t qn_stream_write(qn_obj_t obj, const void *buf, size_t len, byte flags);
qn_off_t qn_stream_seek(qn_obj_t obj, qn_off_t offset, int whence, int *errcode);
void qn_stream_flush(qn_obj_t obj);
void qn_stream_close(qn_obj_t obj);
qn_obj_t qn_stream_unbuffered_iter(qn_obj_t self);

// Bytes of valid UTF-8 text: false for a bad lead or continuation byte, an overlong form, a surrogate,
// a code point above U+10FFFF, or a character cut off at the end.
bool qn_utf8_is_valid(const byte *data, size_t len);

// The generic methods, for types' member tables.
QN_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(qn_stream_read_obj);
QN_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(qn_stream_readinto_obj);
QN_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(qn_stream_unbuffered_readline_obj);
QN_DECLARE_CONST_FUN_OBJ_1(qn_stream_unbuffered_readlines_obj);
QN_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(qn_stream_write_obj);
QN_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(qn_stream_seek_obj);
QN_DECLARE_CONST_FUN_OBJ_1(qn_stream_tell_obj);
QN_DECLARE_CONST_FUN_OBJ_1(qn_stream_flush_obj);
QN_DECLARE_CONST_FUN_OBJ_1(qn_stream_close_obj);
QN_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(qn_stream___exit___obj);
