// The stream protocol's transfer loop and the generic stream methods over a type's protocol record.
// Relies on py/runtime.h (raising, argument checks, pending events) and py/vstr.h (growing reads).
#include "py/stream.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/vstr.h"

// Serves stream_read_all both as the first buffer size and as the step by which the buffer grows.
#define STREAM_READ_CHUNK (256)

const qn_stream_p_t *qn_get_stream(qn_obj_t obj) {
    return (const qn_stream_p_t *)qn_proto_get(QN_QSTR_protocol_stream, obj);
}

// flags combines QN_STREAM_OP_* bits. With no bits set, only the presence of a protocol record is
// required.
const qn_stream_p_t *qn_get_stream_raise(qn_obj_t obj, int flags) {
    const qn_stream_p_t *s = qn_get_stream(obj);
    // The null test has to come first because the other three look inside the record.
    if (s == nullptr || ((flags & QN_STREAM_OP_READ) && s->read == nullptr) ||
        ((flags & QN_STREAM_OP_WRITE) && s->write == nullptr) || ((flags & QN_STREAM_OP_IOCTL) && s->ioctl == nullptr)) {
        qn_raise_OSError_msg(QN_ERROR_TEXT("stream operation not supported"));
    }
    return s;
}

// Moves up to size bytes, calling the device repeatedly until all are done, it reports 0, it
// fails, or QN_STREAM_RW_ONCE is set. The protocol record and the function for the chosen
// direction must exist, since neither is checked here; the generic methods call
// qn_get_stream_raise first. A size of 0 never reaches the device and returns 0 with *errcode 0.
qn_uint_t qn_stream_rw(qn_obj_t obj, void *buf_, qn_uint_t size, int *errcode, byte flags) {
    byte *buf = (byte *)buf_;
    const qn_stream_p_t *s = qn_get_stream(obj);
    *errcode = 0;
    qn_uint_t done = 0;
    while (size > 0) {
        qn_uint_t n = (flags & QN_STREAM_RW_WRITE) ? s->write(obj, buf, size, errcode) : s->read(obj, buf, size, errcode);
        if (n == 0) {
            break;
        }
        // QN_STREAM_ERROR is the largest qn_uint_t, so it must be tested before the clamp below,
        // which would otherwise turn a failure into a full transfer.
        if (n == QN_STREAM_ERROR) {
            // Running dry after some bytes counts as success with a short count, so callers meet
            // EAGAIN only together with a count of 0. Any other error stays in *errcode even when
            // bytes were moved before it, so *errcode must be looked at before the count.
            if (*errcode == QN_EAGAIN && done > 0) {
                *errcode = 0;  // a partial transfer
            }
            break;
        }
        // A device that claims more than it was offered would drive us past the buffer.
        if (n > size) {
            n = size;
        }
        done += n;
        buf += n;
        size -= n;
        if (flags & QN_STREAM_RW_ONCE) {
            break;
        }
    }
    return done;
}

// Length of a UTF-8 character from its lead byte; 5 for a byte that cannot lead one.
static size_t utf8_lead_len(byte b) {
    if (b < 0x80) {
        return 1;
    }
    if (b >= 0xc0 && b <= 0xdf) {
        return 2;
    }
    if (b >= 0xe0 && b <= 0xef) {
        return 3;
    }
    if (b >= 0xf0 && b <= 0xf7) {
        return 4;
    }
    // Continuation bytes 0x80 to 0xbf and the values from 0xf8 up end here. Being above 4, the
    // result also tells qn_utf8_is_valid to reject the byte.
    return 5;
}

bool qn_utf8_is_valid(const byte *data, size_t len) {
    size_t i = 0;
    while (i < len) {
        byte b = data[i];
        if (b < 0x80) {
            i++;
            continue;
        }
        size_t n = utf8_lead_len(b);
        // Written as a subtraction because i < len holds here, so it cannot wrap. Rejecting n
        // above 4 also keeps the min_cp index in range.
        if (n > 4 || len - i < n) {
            return false;
        }
        // The mask keeps the payload bits of the lead byte: 0x1f for n = 2, 0x0f for 3, 0x07 for
        // 4. For the bytes c3 a9, cp starts as 3 and the loop makes it (3 << 6) | 0x29 = 0xe9.
        uint32_t cp = b & (0x7f >> n);
        for (size_t k = 1; k < n; k++) {
            if ((data[i + k] & 0xc0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (data[i + k] & 0x3f);
        }
        static const uint32_t min_cp[5] = {0, 0, 0x80, 0x800, 0x10000};
        // min_cp[n] is the smallest code point that needs n bytes, which catches overlong forms:
        // c0 80 decodes to 0, below 0x80, and is refused.
        if (cp < min_cp[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
            return false;
        }
        i += n;
    }
    return true;
}

// Text from a stream becomes a str only when it is valid UTF-8: every str routine may then trust it.
static qn_obj_t new_result(const qn_stream_p_t *s, const byte *data, size_t len) {
    if (s->is_text) {
        if (!qn_utf8_is_valid(data, len)) {
            qn_raise_msg(&qn_type_UnicodeError, QN_ERROR_TEXT("invalid UTF-8 data"));
        }
        return qn_obj_new_str((const char *)data, len);
    }
    return qn_obj_new_bytes(data, len);
}

// One read for a loop that gathers into vstr: the count, or 0 at the end of the stream and when the read would
// block (*would_block then set). Any other error frees vstr and raises.
static size_t read_for_vstr(qn_obj_t self, const qn_stream_p_t *s, vstr_t *vstr, char *p, size_t size,
                            bool *would_block) {
    int err;
    qn_uint_t n = s->read(self, p, size, &err);
    *would_block = false;
    if (n == QN_STREAM_ERROR) {
        if (err == QN_EAGAIN) {
            *would_block = true;
            return 0;
        }
        vstr_clear(vstr);
        qn_raise_OSError(err);
    }
    // The count is passed on as the device gave it, even if it exceeds size, so a caller that uses
    // it to advance must clamp it.
    return n;
}

// Gathers until the stream ends or would block. p points at the first unused byte of the buffer
// and room counts the bytes free from there; both must move together with vstr.len.
static qn_obj_t stream_read_all(qn_obj_t self, const qn_stream_p_t *s) {
    vstr_t vstr;
    vstr_init(&vstr, STREAM_READ_CHUNK);
    size_t room = STREAM_READ_CHUNK;
    char *p = vstr.buf;
    for (;;) {
        bool would_block;
        size_t n = read_for_vstr(self, s, &vstr, p, room, &would_block);
        if (n == 0) {
            // None means that nothing was available yet, while an empty result means the end of
            // the stream. If bytes were already gathered, they are returned instead.
            if (would_block && vstr.len == 0) {
                vstr_clear(&vstr);
                return qn_const_none;
            }
            break;
        }
        if (n > room) {
            n = room;
        }
        vstr.len += n;
        room -= n;
        if (room == 0) {
            // Growing may move the buffer, so p is taken afresh from the call rather than
            // advanced.
            p = vstr_extend(&vstr, STREAM_READ_CHUNK);
            room = STREAM_READ_CHUNK;
        } else {
            p += n;
        }
    }
    qn_obj_t r = new_result(s, (const byte *)vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return r;
}

// n characters from a text stream: whole characters only, fetching exactly the bytes still missing.
static qn_obj_t stream_read_chars(qn_obj_t self, const qn_stream_p_t *s, size_t n_chars) {
    vstr_t vstr;
    vstr_init(&vstr, n_chars + 1);
    // Each character takes at least one byte, so asking for as many bytes as characters can never
    // read past the last one wanted.
    size_t want = n_chars;
    size_t chars = 0;  // complete characters in vstr
    size_t scan = 0;   // start of the first character not yet counted
    for (;;) {
        char *p = vstr_extend(&vstr, want);
        int err;
        qn_uint_t got = qn_stream_rw(self, p, want, &err, QN_STREAM_RW_READ);
        if (err != 0) {
            if (err == QN_EAGAIN && vstr.len == 0 && got == 0) {
                vstr_clear(&vstr);
                return qn_const_none;
            }
            if (err != QN_EAGAIN) {
                vstr_clear(&vstr);
                qn_raise_OSError(err);
            }
        }
        vstr.len += got;
        // Reached at the end of the stream, and at once when n_chars is 0, which gives an empty
        // str. A character cut off by the end is still in vstr and makes new_result raise
        // UnicodeError.
        if (got == 0) {
            break;
        }
        // Count the characters that are complete; a bad lead byte counts as one 5-byte character,
        // and every step stays within the bytes received.
        size_t missing = 0;
        // scan and chars persist between rounds, so an incomplete character is looked at again
        // from its lead byte once more bytes have arrived.
        while (scan < vstr.len && chars < n_chars) {
            size_t clen = utf8_lead_len((byte)vstr.buf[scan]);
            if (vstr.len - scan < clen) {
                missing = clen - (vstr.len - scan);
                break;
            }
            scan += clen;
            chars++;
        }
        if (chars >= n_chars && missing == 0) {
            break;
        }
        if (err == QN_EAGAIN) {
            break;
        }
        // The bytes lacking in the cut-off character, plus one for each character not yet begun.
        // For read(2) on the bytes 61 c3 a9, the first round gets 61 c3, so chars = 1 and missing
        // = 1, and want = 1 + (2 - 1 - 1) = 1.
        want = missing + (n_chars - chars - (missing > 0 ? 1 : 0));
        if (want == 0) {
            break;
        }
    }
    qn_obj_t r = new_result(s, (const byte *)vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return r;
}

// A missing size, None or a negative number reads everything. Otherwise the size counts characters
// on a text stream and bytes on any other.
static qn_obj_t stream_read(size_t n_args, const qn_obj_t *args) {
    const qn_stream_p_t *s = qn_get_stream_raise(args[0], QN_STREAM_OP_READ);
    qn_int_t sz = -1;
    if (n_args > 1 && args[1] != qn_const_none) {
        sz = qn_obj_get_int(args[1]);
    }
    if (sz < 0) {
        return stream_read_all(args[0], s);
    }
    if (s->is_text) {
        return stream_read_chars(args[0], s, (size_t)sz);
    }
    vstr_t vstr;
    vstr_init(&vstr, (size_t)sz + 1);
    int err;
    // A serial port's read already waited its timeout: a short count is the answer, not a reason to wait again.
    qn_uint_t got = qn_stream_rw(args[0], vstr.buf, (qn_uint_t)sz, &err,
                                 s->pyserial_read_compatibility ? QN_STREAM_RW_ONCE : QN_STREAM_RW_READ);
    if (err != 0) {
        if (err != QN_EAGAIN) {
            vstr_clear(&vstr);
            qn_raise_OSError(err);
        }
        if (got == 0) {
            vstr_clear(&vstr);
            return qn_const_none;
        }
    }
    vstr.len = got;
    qn_obj_t r = qn_obj_new_bytes((const byte *)vstr.buf, got);
    vstr_clear(&vstr);
    return r;
}
QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qn_stream_read_obj, 1, 2, stream_read);

// Fills the caller's buffer directly and returns the byte count, or None if the stream would block
// before the first byte.
static qn_obj_t stream_readinto(size_t n_args, const qn_obj_t *args) {
    const qn_stream_p_t *s = qn_get_stream_raise(args[0], QN_STREAM_OP_READ);
    qn_buffer_info_t info;
    qn_get_buffer_raise(args[1], &info, QN_BUF_WRITE);
    size_t len = info.len;
    if (n_args > 2) {
        qn_int_t n = qn_obj_get_int(args[2]);
        // The sign is tested before the cast, as a negative n would become a huge size. For a
        // 100-byte buffer, n = 10 reads at most 10 bytes, while n = -1 or n = 500 leaves the limit
        // at 100.
        if (n >= 0 && (size_t)n < len) {
            len = (size_t)n;
        }
    }
    int err;
    qn_uint_t got = qn_stream_rw(args[0], info.buf, len, &err,
                                 s->pyserial_readinto_compatibility ? QN_STREAM_RW_ONCE : QN_STREAM_RW_READ);
    if (err != 0) {
        if (err != QN_EAGAIN) {
            qn_raise_OSError(err);
        }
        if (got == 0) {
            return qn_const_none;
        }
    }
    return qn_obj_new_int_from_uint(got);
}
QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qn_stream_readinto_obj, 2, 3, stream_readinto);

// One line, byte by byte, so nothing after the newline is consumed. Null when EAGAIN came first.
static qn_obj_t stream_readline_impl(qn_obj_t self, qn_int_t max_size) {
    const qn_stream_p_t *s = qn_get_stream_raise(self, QN_STREAM_OP_READ);
    vstr_t vstr;
    vstr_init(&vstr, 16);
    // A negative max_size means no limit. The limit counts bytes, even on a text stream, and 0
    // returns an empty result without reading.
    while (max_size < 0 || vstr.len < (size_t)max_size) {
        char *p = vstr_add_len(&vstr, 1);
        bool would_block;
        if (read_for_vstr(self, s, &vstr, p, 1, &would_block) == 0) {
            // Takes back the byte reserved above, since nothing was stored in it.
            vstr.len--;
            if (would_block && vstr.len == 0) {
                vstr_clear(&vstr);
                return qn_const_none;
            }
            break;
        }
        // The newline is already in vstr and stays in the result.
        if (*p == '\n') {
            break;
        }
    }
    qn_obj_t r = new_result(s, (const byte *)vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return r;
}

static qn_obj_t stream_readline(size_t n_args, const qn_obj_t *args) {
    qn_int_t max_size = -1;
    if (n_args > 1 && args[1] != qn_const_none) {
        max_size = qn_obj_get_int(args[1]);
    }
    return stream_readline_impl(args[0], max_size);
}
QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qn_stream_unbuffered_readline_obj, 1, 2, stream_readline);

// An empty result marks the end of the stream; a blank line still holds its newline and has length
// 1.
static bool is_empty_line(qn_obj_t line) {
    size_t len;
    qn_obj_str_get_data(line, &len);
    return len == 0;
}

static qn_obj_t stream_readlines(qn_obj_t self) {
    qn_obj_t lines = qn_obj_new_list(0, nullptr);
    for (;;) {
        qn_obj_t line = stream_readline_impl(self, -1);
        // A stream that would block ends the list just as its end does, so the lines gathered so
        // far are returned.
        if (line == qn_const_none || is_empty_line(line)) {
            break;
        }
        qn_obj_list_append(lines, line);
    }
    return lines;
}
QN_DEFINE_CONST_FUN_OBJ_1(qn_stream_unbuffered_readlines_obj, stream_readlines);

// The iterator step of stream types: QN_OBJ_NULL ends the iteration, both at the end of the stream
// and when no data is ready.
qn_obj_t qn_stream_unbuffered_iter(qn_obj_t self) {
    qn_obj_t line = stream_readline_impl(self, -1);
    if (line == qn_const_none || is_empty_line(line)) {
        return QN_OBJ_NULL;
    }
    return line;
}

// flags must include QN_STREAM_RW_WRITE, or qn_stream_rw would read into buf; that is also why
// casting away const is acceptable. The result may be less than len, and is None if the stream
// would block before taking a byte.
qn_obj_t qn_stream_write(qn_obj_t obj, const void *buf, size_t len, byte flags) {
    int err;
    qn_uint_t n = qn_stream_rw(obj, (void *)buf, len, &err, flags);
    if (err != 0) {
        if (err != QN_EAGAIN) {
            qn_raise_OSError(err);
        }
        if (n == 0) {
            return qn_const_none;
        }
    }
    return qn_obj_new_int_from_uint(n);
}

static qn_obj_t stream_write_method(size_t n_args, const qn_obj_t *args) {
    qn_get_stream_raise(args[0], QN_STREAM_OP_WRITE);
    qn_buffer_info_t info;
    qn_get_buffer_raise(args[1], &info, QN_BUF_READ);
    size_t off = 0;
    size_t max_len = (size_t)-1;
    // The forms are write(buf), write(buf, max_len) and write(buf, off, max_len): the third
    // argument changes its meaning when a fourth follows.
    if (n_args == 3) {
        max_len = (size_t)qn_obj_get_int_truncated(args[2]);
    } else if (n_args == 4) {
        off = (size_t)qn_obj_get_int_truncated(args[2]);
        max_len = (size_t)qn_obj_get_int_truncated(args[3]);
    }
    // Clamping off first keeps the subtraction below from wrapping. With 10 bytes, off = 12
    // becomes 10 and nothing is written, while off = 4 with max_len = 3 writes bytes 4 to 6.
    if (off > info.len) {
        off = info.len;
    }
    size_t len = info.len - off;
    if (max_len < len) {
        len = max_len;
    }
    return qn_stream_write(args[0], (const byte *)info.buf + off, len, QN_STREAM_RW_WRITE);
}
QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qn_stream_write_obj, 2, 4, stream_write_method);

qn_off_t qn_stream_seek(qn_obj_t obj, qn_off_t offset, int whence, int *errcode) {
    const qn_stream_p_t *s = qn_get_stream_raise(obj, QN_STREAM_OP_IOCTL);
    // The record carries data both ways: the ioctl reads offset and whence from it and leaves the
    // resulting position in offset, which is what this function returns.
    qn_stream_seek_t seek = {offset, whence};
    qn_uint_t r = s->ioctl(obj, QN_STREAM_SEEK, (uintptr_t)&seek, errcode);
    if (r == QN_STREAM_ERROR) {
        return (qn_off_t)QN_STREAM_ERROR;
    }
    return seek.offset;
}

static qn_obj_t stream_seek_method(size_t n_args, const qn_obj_t *args) {
    qn_off_t offset = qn_obj_get_int(args[1]);
    int whence = n_args > 2 ? (int)qn_obj_get_int(args[2]) : 0;
    // whence 0 counts from the start, where no negative position exists; for the other values a
    // negative offset is passed on to the stream.
    if (whence == 0 && offset < 0) {
        qn_raise_OSError(QN_EINVAL);
    }
    int err;
    qn_off_t pos = qn_stream_seek(args[0], offset, whence, &err);
    if (pos == (qn_off_t)QN_STREAM_ERROR) {
        qn_raise_OSError(err);
    }
    return qn_obj_new_int_from_uint((qn_uint_t)pos);
}
QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qn_stream_seek_obj, 2, 3, stream_seek_method);

// Seeks by 0 from the current position (whence 1), which moves nothing and yields the position. A
// stream that cannot seek therefore raises here too.
static qn_obj_t stream_tell(qn_obj_t self) {
    qn_obj_t args[3] = {self, QN_OBJ_NEW_SMALL_INT(0), QN_OBJ_NEW_SMALL_INT(1)};
    return stream_seek_method(3, args);
}
QN_DEFINE_CONST_FUN_OBJ_1(qn_stream_tell_obj, stream_tell);

// For requests that take no argument and whose result matters only as success or failure.
static void stream_ioctl_raise(qn_obj_t obj, qn_uint_t request) {
    const qn_stream_p_t *s = qn_get_stream_raise(obj, QN_STREAM_OP_IOCTL);
    int err;
    if (s->ioctl(obj, request, 0, &err) == QN_STREAM_ERROR) {
        qn_raise_OSError(err);
    }
}

void qn_stream_flush(qn_obj_t obj) {
    stream_ioctl_raise(obj, QN_STREAM_FLUSH);
}

void qn_stream_close(qn_obj_t obj) {
    stream_ioctl_raise(obj, QN_STREAM_CLOSE);
}

static qn_obj_t stream_flush_method(qn_obj_t self) {
    qn_stream_flush(self);
    return qn_const_none;
}
QN_DEFINE_CONST_FUN_OBJ_1(qn_stream_flush_obj, stream_flush_method);

static qn_obj_t stream_close_method(qn_obj_t self) {
    qn_stream_close(self);
    return qn_const_none;
}
QN_DEFINE_CONST_FUN_OBJ_1(qn_stream_close_obj, stream_close_method);

// Takes self and the three exception values of the with statement, which are ignored. Returning
// None lets an exception raised in the block carry on.
static qn_obj_t stream___exit__(size_t n_args, const qn_obj_t *args) {
    qn_stream_close(args[0]);
    return qn_const_none;
}
QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qn_stream___exit___obj, 4, 4, stream___exit__);
