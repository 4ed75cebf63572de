// str and bytes: construction, printing, operators, indexing and the string methods (shared with bytearray;
// text counts UTF-8 characters, case and classes are ASCII). Relies on py/objstr.h, py/runtime.h, containers.
#include <string.h>
#include "py/map.h"
#include "py/objbytearray.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"

// ---------------------------------------------------------------------------------------------------
// Construction and access.

// A heap string of the given type over a copy of data, whose hash is already known.
static qn_obj_t new_str_copy_hashed(const qn_obj_type_t *type, const byte *data, size_t len, size_t hash) {
    qn_obj_str_t *o = qn_obj_malloc(qn_obj_str_t, type);
    // The extra byte holds a terminating NUL for readers that want a C string. The object's len
    // does not count it, so zero bytes inside the text are kept and remain part of the string.
    byte *copy = (byte *)m_malloc_helper(len + 1, M_FLAG_RAISE);
    // Callers may pass a null data pointer with length 0, as bytes() without arguments does, and
    // memcpy must not be given a null pointer even for zero bytes.
    if (len != 0) {
        memcpy(copy, data, len);
    }
    copy[len] = 0;
    o->len = len;
    o->data = copy;
    o->hash = hash;
    return QN_OBJ_FROM_PTR(o);
}

// Unlike qn_obj_new_str this hashes the data at once, so the object starts with its hash filled
// in, and it makes a heap object even for an empty or one-byte text.
qn_obj_t qn_obj_new_str_copy(const qn_obj_type_t *type, const byte *data, size_t len) {
    return new_str_copy_hashed(type, data, len, qstr_compute_hash(data, len));
}

// Strings made at run time are not looked up among the interned names: equality and hashing treat an
// interned and a heap string of the same text alike, and most texts made at run time are no name (the
// lookup cost more than a tenth of a word count). The hash waits until something needs it. The empty
// string and single ASCII characters come from constant data.
qn_obj_t qn_obj_new_str(const char *data, size_t len) {
    // The cast to byte matters where char is signed: a UTF-8 lead byte such as 0xC3 would
    // otherwise be negative, compare below 0x80 and be taken for an ASCII character.
    if (len <= 1 && (len == 0 || (byte)data[0] < 0x80)) {
        return len == 0 ? QN_OBJ_NEW_QSTR(QN_QSTR_) : qn_str_ascii_char((byte)data[0]);
    }
    // A hash of 0 marks "not computed yet"; qn_obj_str_get_hash fills it in on first use.
    return new_str_copy_hashed(&qn_type_str, (const byte *)data, len, 0);
}

// For texts that are likely to be names. The hash is computed once and serves both the search
// among the interned strings and, when that finds nothing, the new heap string. The search only
// looks: a text that is not interned yet does not become so here.
qn_obj_t qn_obj_new_str_or_name(const char *data, size_t len) {
    size_t hash = qstr_compute_hash((const byte *)data, len);
    qstr q = qstr_find_strn_hashed(data, len, hash);
    if (q != 0) {
        return QN_OBJ_NEW_QSTR(q);
    }
    return new_str_copy_hashed(&qn_type_str, (const byte *)data, len, hash);
}

qn_obj_t qn_obj_new_str_from_cstr(const char *str) {
    return qn_obj_new_str(str, strlen(str));
}

qn_obj_t qn_obj_new_bytes(const byte *data, size_t len) {
    return qn_obj_new_str_copy(&qn_type_bytes, data, len);
}

// Takes over the vstr's buffer (shrunk to fit, NUL-terminated) as the data of a new heap string.
static qn_obj_t str_adopt_vstr_hashed(const qn_obj_type_t *type, vstr_t *vstr, size_t hash) {
    // A fixed buffer was not allocated for the vstr, so it can be neither resized nor handed over.
    // The text is copied instead, and the vstr is left empty as on the other path.
    if (vstr->fixed_buf) {
        qn_obj_t o = new_str_copy_hashed(type, (const byte *)vstr->buf, vstr->len, hash);
        vstr->len = 0;
        return o;
    }
    qn_obj_str_t *o = qn_obj_malloc(qn_obj_str_t, type);
    // The block may move when it is resized, so only the returned pointer is used from here on.
    // The added byte makes room for the terminating NUL.
    byte *data = (byte *)m_realloc(vstr->buf, vstr->len + 1);
    data[vstr->len] = 0;
    o->len = vstr->len;
    o->data = data;
    o->hash = hash;
    // The string now owns the buffer. The vstr has to let go of it completely, or a later clear or
    // append would work on memory that belongs to an immutable object.
    vstr->buf = nullptr;
    vstr->alloc = 0;
    vstr->len = 0;
    return QN_OBJ_FROM_PTR(o);
}

static qn_obj_t str_adopt_vstr(const qn_obj_type_t *type, vstr_t *vstr) {
    // The hash is worked out while the vstr still holds the text, because adopting the buffer
    // empties it.
    return str_adopt_vstr_hashed(type, vstr, qstr_compute_hash((const byte *)vstr->buf, vstr->len));
}

// A str over the vstr's text: the interned name when there is one, else a heap string taking the buffer.
qn_obj_t qn_obj_new_str_from_vstr(vstr_t *vstr) {
    // Empty and single ASCII character texts come from constant data, so here the buffer is not
    // taken over and has to be released. Whichever path runs, the caller must not use the vstr's
    // text afterwards.
    if (vstr->len <= 1 && (vstr->len == 0 || (byte)vstr->buf[0] < 0x80)) {
        qn_obj_t o = qn_obj_new_str(vstr->buf, vstr->len);
        vstr_clear(vstr);
        return o;
    }
    return str_adopt_vstr_hashed(&qn_type_str, vstr, 0);
}

qn_obj_t qn_obj_new_bytes_from_vstr(vstr_t *vstr) {
    return str_adopt_vstr(&qn_type_bytes, vstr);
}

// Every type other than str and bytearray ends up as plain bytes, so passing a subclass of bytes
// does not give an instance of that subclass.
qn_obj_t qn_obj_new_str_of_type(const qn_obj_type_t *type, const byte *data, size_t len) {
    if (type == &qn_type_str) {
        return qn_obj_new_str((const char *)data, len);
    }
    if (type == &qn_type_bytearray) {
        return qn_obj_new_bytearray(len, data);
    }
    return qn_obj_new_bytes(data, len);
}

// Returns a borrowed pointer into the interned pool or the string object, so the caller must not
// write through it or free it. The length is in bytes, also for str, where it can exceed the
// number of characters.
const char *qn_obj_str_get_data(qn_obj_t self_in, size_t *len) {
    if (qn_obj_is_qstr(self_in)) {
        return (const char *)qstr_data(QN_OBJ_QSTR_VALUE(self_in), len);
    }
    const qn_obj_str_t *self = (const qn_obj_str_t *)QN_OBJ_TO_PTR(self_in);
    *len = self->len;
    // A string whose text could not be allocated (an exception message under memory pressure) has none.
    return self->data != nullptr ? (const char *)self->data : "";
}

// The length is dropped here, so C code that reads up to the NUL sees a text with an embedded zero
// byte as ending there. Use qn_obj_str_get_data where the whole text matters.
const char *qn_obj_str_get_str(qn_obj_t self_in) {
    size_t len;
    return qn_obj_str_get_data(self_in, &len);
}

// An interned string carries its number in the object word itself. A heap string has to go through
// the interned pool by its text to get one, which costs more than reading a field.
qstr qn_obj_str_get_qstr(qn_obj_t self_in) {
    if (qn_obj_is_qstr(self_in)) {
        return QN_OBJ_QSTR_VALUE(self_in);
    }
    GET_STR_DATA_LEN(self_in, data, len);
    return qstr_from_strn((const char *)data, len);
}

size_t qn_obj_str_get_hash(qn_obj_t self_in) {
    if (qn_obj_is_qstr(self_in)) {
        return qstr_hash(QN_OBJ_QSTR_VALUE(self_in));
    }
    qn_obj_str_t *self = (qn_obj_str_t *)QN_OBJ_TO_PTR(self_in);
    // The hash is written back into the object, so a long string is scanned once however often it
    // is used as a dictionary key. Changing the bytes of a string after this point would leave a
    // stale hash behind.
    if (self->hash == 0) {
        size_t len;
        const byte *data = (const byte *)qn_obj_str_get_data(self_in, &len);
        self->hash = qstr_compute_hash(data, len);
    }
    return self->hash;
}

bool qn_obj_str_equal(qn_obj_t s1, qn_obj_t s2) {
    if (qn_obj_is_qstr(s1) && qn_obj_is_qstr(s2)) {
        return s1 == s2;  // interning makes equal texts the same number
    }
    // Comparing hashes first settles most unequal pairs without touching the text, and the hashes
    // stay cached for the next comparison. Equal hashes prove nothing, so length and bytes are
    // still compared below.
    if (qn_obj_str_get_hash(s1) != qn_obj_str_get_hash(s2)) {
        return false;
    }
    GET_STR_DATA_LEN(s1, d1, l1);
    GET_STR_DATA_LEN(s2, d2, l2);
    return l1 == l2 && memcmp(d1, d2, l1) == 0;
}

// Gives the bytes of a method's self, whether str, bytes or an object such as bytearray that
// exposes a buffer; an object without one raises. For a mutable object the pointer is good only
// until that object is resized.
const byte *qn_obj_str_self_data(qn_obj_t o, size_t *len) {
    if (qn_obj_is_str_or_bytes(o)) {
        return (const byte *)qn_obj_str_get_data(o, len);
    }
    qn_buffer_info_t info;
    qn_get_buffer_raise(o, &info, QN_BUF_READ);
    *len = info.len;
    return (const byte *)info.buf;
}

// An instance of a Python subclass of str stands for its native str wherever a str operand is wanted.
static qn_obj_t str_unwrap(qn_obj_t o) {
    if (!qn_obj_is_instance(o)) {
        return o;
    }
    // An instance whose class does not derive from str has no native str part and is returned
    // unchanged, so callers can pass any operand through here and test its type afterwards.
    qn_obj_t native = qn_obj_cast_to_native_base(o, &qn_type_str);
    if (native == QN_NULL_OBJ) {
        return o;
    }
    qn_obj_assert_native_inited(native);
    return native;
}

// Interned and heap strings are both reported as qn_type_str, so the result can be compared with
// the type objects directly.
static inline const qn_obj_type_t *kind_of(qn_obj_t o) {
    return qn_obj_is_str(o) ? &qn_type_str : qn_obj_get_type(o);
}

// Results take the kind of self: methods on str give str, on bytes give bytes and on bytearray
// give a new bytearray. The data is copied, so a temporary buffer may be released right after the
// call.
static inline qn_obj_t new_like(qn_obj_t self, const byte *data, size_t len) {
    return qn_obj_new_str_of_type(kind_of(self), data, len);
}

QN_NORETURN static void bad_arg_type(qn_obj_t self, qn_obj_t arg) {
    qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("can't convert '%s' object to %q implicitly"),
                      qn_obj_get_type_str(arg), qn_obj_is_str(self) ? QN_QSTR_str : QN_QSTR_bytes);
}

// The bytes of a method argument that must be of self's kind: str with str, bytes-like with bytes-like.
static const byte *arg_data(qn_obj_t self, qn_obj_t arg, size_t *len) {
    // Unwrapping comes before the kind check, so an instance of a str subclass is accepted
    // wherever a str argument is.
    arg = str_unwrap(arg);
    if (qn_obj_is_str(self)) {
        if (!qn_obj_is_str(arg)) {
            bad_arg_type(self, arg);
        }
        return (const byte *)qn_obj_str_get_data(arg, len);
    }
    qn_buffer_info_t info;
    // The str test is needed because str also offers a read buffer through its type; without it
    // b'abc'.find('a') would be accepted.
    if (qn_obj_is_str(arg) || !qn_get_buffer(arg, &info, QN_BUF_READ)) {
        bad_arg_type(self, arg);
    }
    *len = info.len;
    return (const byte *)info.buf;
}

// ---------------------------------------------------------------------------------------------------
// Printing.

void qn_str_print_quoted(const qn_print_t *print, const byte *str_data, size_t str_len, bool is_bytes) {
    // Single quotes unless the text holds one and no double quote.
    bool has_single = memchr(str_data, '\'', str_len) != nullptr;
    bool has_double = memchr(str_data, '"', str_len) != nullptr;
    // The text it's is printed in double quotes and needs no escape. A text with both kinds of
    // quote gets single quotes, and the loop below then escapes the single quotes inside it.
    char quote = has_single && !has_double ? '"' : '\'';
    qn_printf(print, "%c", quote);
    for (size_t i = 0; i < str_len; i++) {
        byte c = str_data[i];
        if (c == (byte)quote || c == '\\') {
            qn_printf(print, "\\%c", c);
        } else if (c == '\n') {
            qn_print_str(print, "\\n");
        } else if (c == '\r') {
            qn_print_str(print, "\\r");
        } else if (c == '\t') {
            qn_print_str(print, "\\t");
        } else if (c < 0x20 || c == 0x7f || (is_bytes && c >= 0x80)) {
            // Only bytes objects have values from 0x80 escaped. In a str those bytes are parts of
            // UTF-8 characters and go on to the branch below, so é stays readable while
            // b'\xc3\xa9' shows both escapes.
            qn_printf(print, "\\x%02x", c);
        } else {
            // Writing single bytes does not harm multi-byte characters, since their bytes reach
            // the output in order and with nothing between them.
            print->print_strn(print->data, (const char *)&str_data[i], 1);
        }
    }
    qn_printf(print, "%c", quote);
}

static void str_print_json(const qn_print_t *print, const byte *str_data, size_t str_len) {
    qn_print_str(print, "\"");
    for (size_t i = 0; i < str_len; i++) {
        byte c = str_data[i];
        if (c == '"' || c == '\\') {
            qn_printf(print, "\\%c", c);
        } else if (c == '\n') {
            qn_print_str(print, "\\n");
        } else if (c == '\r') {
            qn_print_str(print, "\\r");
        } else if (c == '\t') {
            qn_print_str(print, "\\t");
        } else if (c < 0x20) {
            qn_printf(print, "\\u%04x", c);
        } else {
            print->print_strn(print->data, (const char *)&str_data[i], 1);
        }
    }
    qn_print_str(print, "\"");
}

static void str_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    GET_STR_DATA_LEN(self_in, data, len);
    if (kind == PRINT_JSON) {
        str_print_json(print, data, len);
    } else if (kind == PRINT_REPR) {
        qn_str_print_quoted(print, data, len, false);
    } else {
        print->print_strn(print->data, (const char *)data, len);
    }
}

static void bytes_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    GET_STR_DATA_LEN(self_in, data, len);
    // Raw printing alone writes the bytes as they are. The other kinds, PRINT_STR included, show
    // the quoted form, so str(b'a') gives the text b'a' with its prefix and quotes.
    if (kind == PRINT_RAW) {
        print->print_strn(print->data, (const char *)data, len);
        return;
    }
    qn_print_str(print, "b");
    qn_str_print_quoted(print, data, len, true);
}

// ---------------------------------------------------------------------------------------------------
// Constructors and the codec.

// The board's codecs: UTF-8, and the single-byte codecs that take the code points below their limit.
typedef enum { CODEC_UTF8 = 0, CODEC_ASCII = 0x80, CODEC_LATIN1 = 0x100 } codec_t;

// The codec an encoding name stands for; case, '-' and '_' do not matter ("latin-1", "ISO8859_1").
static codec_t codec_of(qn_obj_t encoding) {
    if (encoding == QN_NULL_OBJ) {
        return CODEC_UTF8;
    }
    if (!qn_obj_is_str(encoding)) {
        qn_raise_TypeError(QN_ERROR_TEXT("encoding must be str"));
    }
    GET_STR_DATA_LEN(encoding, e, n);
    // Holds 11 characters and the NUL. The longest name in the table, iso88591, has 8, so a name
    // cut off at 11 cannot match by accident. "ISO_8859-1" is reduced to "iso88591" and selects
    // Latin-1.
    char norm[12];
    size_t k = 0;
    for (size_t i = 0; i < n && k < sizeof(norm) - 1; i++) {
        char c = (char)e[i];
        if (c != '-' && c != '_') {
            norm[k++] = (char)(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
    }
    norm[k] = 0;
    static const struct { const char *name; codec_t codec; } names[] = {
        {"utf8", CODEC_UTF8}, {"ascii", CODEC_ASCII}, {"usascii", CODEC_ASCII}, {"latin1", CODEC_LATIN1},
        {"latin", CODEC_LATIN1}, {"l1", CODEC_LATIN1}, {"iso88591", CODEC_LATIN1}, {"cp819", CODEC_LATIN1}};
    // The limit applies to the name as given, with its dashes and underscores, so an overlong
    // spelling is rejected even if its reduced form is in the table.
    if (n <= 16) {
        for (const auto &entry : names) {
            if (strcmp(norm, entry.name) == 0) {
                return entry.codec;
            }
        }
    }
    qn_raise_msg_varg(&qn_type_LookupError, QN_ERROR_TEXT("unknown encoding: %s"), qn_obj_str_get_str(encoding));
}

// Meant for the single-byte codecs only: CODEC_UTF8 would come out as "latin-1". Both users run
// only after the UTF-8 case has been dealt with separately.
static const char *codec_name(codec_t codec) {
    return codec == CODEC_ASCII ? "ascii" : "latin-1";
}

typedef enum { ERRORS_STRICT, ERRORS_IGNORE, ERRORS_REPLACE } errors_t;

static errors_t errors_of(qn_obj_t errors) {
    if (errors == QN_NULL_OBJ) {
        return ERRORS_STRICT;
    }
    // The type is checked even when nothing in the text needs an error handler, so a wrong errors
    // argument shows up at once and not only with unusual data.
    if (!qn_obj_is_str(errors)) {
        qn_raise_TypeError(QN_ERROR_TEXT("errors must be str"));
    }
    const char *e = qn_obj_str_get_str(errors);
    if (strcmp(e, "ignore") == 0) {
        return ERRORS_IGNORE;
    }
    // Other handler names are looked up only when an error happens; here they act as strict.
    return strcmp(e, "replace") == 0 ? ERRORS_REPLACE : ERRORS_STRICT;
}

// str text to bytes in a single-byte codec: characters at or above its limit raise UnicodeEncodeError,
// or are dropped or replaced by '?'.
static void encode_single_byte(vstr_t *vstr, const byte *data, size_t len, codec_t codec, errors_t errors) {
    // Counts characters, not bytes, because the error message reports a position in the str.
    // Encoding 'éa€' as Latin-1 fails at position 2, although the € starts at byte offset 3.
    size_t position = 0;
    for (const byte *p = data, *end = data + len; p < end; position++) {
        size_t n = qn_utf8_char_bytes(p, end);
        uint32_t c = qn_utf8_get_char(p, end);
        // The codec's enum value is also its limit, so one comparison serves both: é is 0xE9,
        // below 0x100 for Latin-1 but not below 0x80 for ASCII.
        if (c < (uint32_t)codec) {
            vstr_add_byte(vstr, (byte)c);
        } else if (errors == ERRORS_STRICT) {
            qn_raise_msg_varg(&qn_type_UnicodeEncodeError,
                              QN_ERROR_TEXT("'%s' codec can't encode character in position %d: ordinal not in range(%d)"),
                              codec_name(codec), (int)position, (int)codec);
        } else if (errors == ERRORS_REPLACE) {
            vstr_add_byte(vstr, '?');
        }
        p += n;
    }
}

// str text (valid UTF-8) to the bytes of a codec.
static void encode_text(vstr_t *vstr, const byte *data, size_t len, codec_t codec, errors_t errors) {
    if (codec == CODEC_UTF8) {
        vstr_add_strn(vstr, (const char *)data, len);
    } else {
        encode_single_byte(vstr, data, len, codec, errors);
    }
}

// UTF-8 bytes to str: malformed sequences raise UnicodeError, or are dropped or replaced by U+FFFD.
static qn_obj_t decode_utf8(const byte *data, size_t len, errors_t errors) {
    // Valid input, the usual case, is copied in one go; the character by character rebuild below
    // is needed only when something in it is malformed.
    if (qn_utf8_check(data, len)) {
        return qn_obj_new_str((const char *)data, len);
    }
    vstr_t vstr;
    vstr_init(&vstr, len);
    const byte *p = data, *end = data + len;
    while (p < end) {
        size_t n = qn_utf8_valid_char_bytes(p, end);
        if (n != 0) {
            vstr_add_strn(&vstr, (const char *)p, n);
            p += n;
            continue;
        }
        // Strict mode stops at the first malformed byte. The vstr is released before raising
        // because control does not come back here, and the message takes its values from the
        // input, which is unaffected.
        if (errors == ERRORS_STRICT) {
            vstr_clear(&vstr);
            qn_raise_msg_varg(&qn_type_UnicodeDecodeError,
                              QN_ERROR_TEXT("'utf-8' codec can't decode byte 0x%02x in position %d: invalid utf-8"),
                              *p, (int)(p - data));
        }
        if (errors == ERRORS_REPLACE) {
            vstr_add_char(&vstr, 0xfffd);
        }
        // Recovery moves on by a single byte, so each undecodable byte counts on its own: the
        // input FF FE gives two replacement characters, and a valid character right after a bad
        // byte is still found.
        p++;
    }
    return qn_obj_new_str_from_vstr(&vstr);
}

// Bytes of a codec to str. ASCII: bytes from 0x80 raise UnicodeDecodeError, or are dropped or replaced
// by U+FFFD; Latin-1: every byte is the character of that number.
static qn_obj_t decode_bytes(const byte *data, size_t len, codec_t codec, errors_t errors) {
    if (codec == CODEC_UTF8) {
        return decode_utf8(data, len, errors);
    }
    vstr_t vstr;
    vstr_init(&vstr, len + 1);
    for (size_t i = 0; i < len; i++) {
        // The Latin-1 limit of 0x100 is above any byte value, so the error branches can run only
        // for ASCII. Adding the value as a character re-encodes it: byte E9 becomes the two UTF-8
        // bytes C3 A9.
        if (data[i] < (uint32_t)codec) {
            vstr_add_char(&vstr, data[i]);
        } else if (errors == ERRORS_STRICT) {
            vstr_clear(&vstr);
            qn_raise_msg_varg(&qn_type_UnicodeDecodeError,
                              QN_ERROR_TEXT("'%s' codec can't decode byte 0x%02x in position %d: ordinal not in range(%d)"),
                              codec_name(codec), data[i], (int)i, (int)codec);
        } else if (errors == ERRORS_REPLACE) {
            vstr_add_char(&vstr, 0xfffd);
        }
    }
    return qn_obj_new_str_from_vstr(&vstr);
}

static qn_obj_t str_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, 3, false);
    if (n_args == 0) {
        return QN_OBJ_NEW_QSTR(QN_QSTR_);
    }
    if (n_args == 1) {
        // Strings are immutable, so str(s) can hand back the same object without a copy.
        if (qn_obj_is_str(args[0])) {
            return args[0];
        }
        // Small integers are converted straight into a stack buffer, avoiding the growable buffer
        // and general printing that other objects go through.
        if (qn_obj_is_small_int(args[0])) {
            char buf[QN_SMALL_INT_TEXT_SIZE];
            return qn_obj_new_str(buf, qn_obj_small_int_to_text(QN_OBJ_SMALL_INT_VALUE(args[0]), buf));
        }
        vstr_t vstr;
        qn_print_t print;
        vstr_init_print(&vstr, 16, &print);
        qn_obj_print_helper(&print, args[0], PRINT_STR);
        return qn_obj_new_str_from_vstr(&vstr);
    }
    // str(b, encoding[, errors]) decodes a bytes-like object.
    codec_t codec = codec_of(args[1]);
    qn_buffer_info_t info;
    // A str offers a buffer too, so it has to be excluded explicitly; only bytes-like objects can
    // be decoded. The codec has been resolved already, so an unknown encoding is reported before
    // an unsuitable object.
    if (qn_obj_is_str(args[0]) || !qn_get_buffer(args[0], &info, QN_BUF_READ)) {
        qn_raise_TypeError(QN_ERROR_TEXT("decoding str is not supported"));
    }
    return decode_bytes((const byte *)info.buf, info.len, codec, errors_of(n_args > 2 ? args[2] : QN_NULL_OBJ));
}

// Appends to whatever the vstr already holds. The order of the tests decides the meaning: text
// first, then an integer as a count, then a buffer, then any iterable. So bytes(3) is three zero
// bytes while bytes([3]) is one byte of value 3.
void qn_bytes_from_args(vstr_t *vstr, size_t n_args, const qn_obj_t *args) {
    qn_obj_t src = args[0];
    if (qn_obj_is_str(src)) {
        if (n_args < 2) {
            qn_raise_TypeError(QN_ERROR_TEXT("string argument without an encoding"));
        }
        codec_t codec = codec_of(args[1]);
        GET_STR_DATA_LEN(src, data, len);
        encode_text(vstr, data, len, codec, errors_of(n_args > 2 ? args[2] : QN_NULL_OBJ));
        return;
    }
    // The source is not a str from here on, so any further argument would be an encoding with
    // nothing to encode.
    if (n_args > 1) {
        qn_raise_TypeError(QN_ERROR_TEXT("encoding without a string argument"));
    }
    if (qn_obj_is_integer(src)) {
        qn_int_t count = qn_obj_get_int(src);
        if (count < 0) {
            qn_raise_ValueError(QN_ERROR_TEXT("negative count"));
        }
        memset(vstr_add_len(vstr, (size_t)count), 0, (size_t)count);
        return;
    }
    qn_buffer_info_t info;
    // Buffers are tried before iteration so that bytes-like sources are copied as one block
    // instead of creating an integer object for each byte.
    if (qn_get_buffer(src, &info, QN_BUF_READ)) {
        vstr_add_strn(vstr, (const char *)info.buf, info.len);
        return;
    }
    qn_obj_iter_buf_t iter_buf;
    qn_obj_t iter = qn_getiter(src, &iter_buf);
    for (qn_obj_t item; (item = qn_iternext(iter)) != QN_NULL_OBJ;) {
        qn_int_t v = qn_obj_get_int(item);
        // The range is checked before the value is narrowed to a byte; otherwise 256 would
        // silently become 0.
        if (v < 0 || v > 255) {
            qn_raise_ValueError(QN_ERROR_TEXT("bytes must be in range(0, 256)"));
        }
        vstr_add_byte(vstr, (byte)v);
    }
}

static qn_obj_t bytes_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, 3, false);
    if (n_args == 0) {
        return qn_obj_new_bytes(nullptr, 0);
    }
    if (qn_obj_is_type(args[0], &qn_type_bytes)) {
        return args[0];
    }
    vstr_t vstr;
    vstr_init(&vstr, 16);
    qn_bytes_from_args(&vstr, n_args, args);
    return qn_obj_new_bytes_from_vstr(&vstr);
}

// ---------------------------------------------------------------------------------------------------
// Operators.

qn_obj_t qn_obj_str_unary_op(qn_unary_op_t op, qn_obj_t self_in) {
    GET_STR_DATA_LEN(self_in, data, len);
    switch (op) {
        case QN_UNARY_OP_BOOL:
            return qn_obj_new_bool(len != 0);
        case QN_UNARY_OP_LEN:
            // A str reports characters and bytes-like objects report bytes: len('é') is 1, while
            // the length of the same text encoded as UTF-8 is 2.
            return QN_OBJ_NEW_SMALL_INT(qn_obj_is_str(self_in) ? qn_obj_str_char_count(self_in, data, len) : len);
        case QN_UNARY_OP_HASH:
            return QN_OBJ_NEW_SMALL_INT(qn_obj_str_get_hash(self_in));
        default:
            return QN_OBJ_NULL;
    }
}

static int bytes_compare(const byte *d1, size_t l1, const byte *d2, size_t l2) {
    // The common prefix decides first and then the shorter operand sorts lower, so 'ab' comes
    // before 'abc'. UTF-8 keeps the order of code points under bytewise comparison, so this orders
    // str correctly without decoding.
    int c = memcmp(d1, d2, l1 < l2 ? l1 : l2);
    if (c != 0) {
        return c;
    }
    return l1 < l2 ? -1 : l1 > l2 ? 1 : 0;
}

// First occurrence of needle in [h, h + hlen) searching forward (direction > 0) or backward; null if none.
// The C library's memmem searches forward in linear time; backward, memrchr skips to each place where
// the needle's first byte occurs.
static const byte *find_subbytes(const byte *h, size_t hlen, const byte *needle, size_t nlen, int direction) {
    if (nlen > hlen) {
        return nullptr;
    }
    // An empty needle matches at once, at the start going forward or at the end going backward. It
    // has to be handled before the backward loop, which reads needle[0].
    if (nlen == 0) {
        return direction > 0 ? h : h + hlen;
    }
    if (direction > 0) {
        return (const byte *)memmem(h, hlen, needle, nlen);
    }
    // starts counts the positions where the needle could still begin. For "ab" in "abcab" it is 5
    // - 2 + 1 = 4, so memrchr looks at offsets 0 to 3 and finds the a at 3. After a mismatch it
    // shrinks to the offset just tried, so every round makes progress.
    for (size_t starts = hlen - nlen + 1; starts > 0;) {
        const byte *p = (const byte *)memrchr(h, needle[0], starts);
        if (p == nullptr) {
            return nullptr;
        }
        if (memcmp(p, needle, nlen) == 0) {
            return p;
        }
        starts = (size_t)(p - h);
    }
    return nullptr;
}

// a * n, with the total size checked before anything is allocated.
static qn_obj_t repeat(qn_obj_t self, const byte *data, size_t len, qn_int_t n) {
    // Negative counts behave like zero. An empty text is caught here as well because the overflow
    // test below divides by len.
    if (n <= 0 || len == 0) {
        return new_like(self, nullptr, 0);
    }
    // Dividing instead of multiplying means the check itself cannot overflow. Staying within half
    // of the size range also leaves room for the one extra byte requested below.
    if ((size_t)n > (((size_t)-1) >> 1) / len) {
        qn_raise_msg(&qn_type_OverflowError, QN_ERROR_TEXT("repeated string is too long"));
    }
    vstr_t vstr;
    vstr_init(&vstr, len * (size_t)n + 1);
    for (qn_int_t i = 0; i < n; i++) {
        vstr_add_strn(&vstr, (const char *)data, len);
    }
    qn_obj_t result = new_like(self, (const byte *)vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return result;
}

// str + str: one unscanned block holds the object and its text (nothing in it points into the heap).
// The left part's hash carries on over the right part's bytes, so a long string grown by += is not
// hashed again from its start. A concatenation is rarely a name, so it stays a heap string without
// searching the interned ones (equality goes by the bytes).
static qn_obj_t str_concat(qn_obj_t lhs_in, const byte *ldata, size_t llen, const byte *rdata, size_t rlen) {
    // The sum cannot wrap: qn_obj_str_binary_op has checked the two lengths before it calls this.
    size_t len = llen + rlen;
    qn_obj_str_t *o = (qn_obj_str_t *)m_malloc_without_collect(sizeof(qn_obj_str_t) + len + 1);
    // The text starts right behind the object header inside the same block, so the data pointer
    // must never be resized or freed by itself.
    byte *data = (byte *)(o + 1);
    memcpy(data, ldata, llen);
    memcpy(data + llen, rdata, rlen);
    data[len] = 0;
    size_t hash = qstr_extend_hash(qn_obj_str_get_hash(lhs_in), rdata, rlen);
    o->base.type = &qn_type_str;
    // 0 is reserved for "not computed", so an extended hash that happens to come out as 0 is
    // replaced by one computed over the whole text.
    o->hash = hash != 0 ? hash : qstr_compute_hash(data, len);
    o->len = len;
    o->data = data;
    return QN_OBJ_FROM_PTR(o);
}

qn_obj_t qn_obj_str_binary_op(qn_binary_op_t op, qn_obj_t lhs_in, qn_obj_t rhs_in) {
    // The in-place operators are treated as the plain ones here: s += t never alters s but yields
    // an object for the caller to bind to the name.
    if (op == QN_BINARY_OP_INPLACE_ADD) {
        op = QN_BINARY_OP_ADD;
    } else if (op == QN_BINARY_OP_INPLACE_MULTIPLY) {
        op = QN_BINARY_OP_MULTIPLY;
    } else if (op == QN_BINARY_OP_INPLACE_MODULO) {
        op = QN_BINARY_OP_MODULO;
    }
    rhs_in = str_unwrap(rhs_in);
    bool text = qn_obj_is_str(lhs_in);
    size_t llen;
    const byte *ldata = qn_obj_str_self_data(lhs_in, &llen);
    // In the reversed form, as in 3 * 'ab', the string is still lhs_in and the count rhs_in, so
    // both orders share this code.
    if (op == QN_BINARY_OP_MULTIPLY || op == QN_BINARY_OP_REVERSE_MULTIPLY) {
        qn_obj_t count = qn_obj_index_maybe(rhs_in);
        // Something that cannot serve as an index makes the operator unsupported instead of
        // raising here, so the caller can decide what to do next.
        if (count == QN_NULL_OBJ) {
            return QN_NULL_OBJ;
        }
        return repeat(lhs_in, ldata, llen, qn_obj_get_int(count));
    }
    if (op == QN_BINARY_OP_MODULO) {
        return qn_obj_is_type(lhs_in, &qn_type_bytearray) ? QN_NULL_OBJ : qn_str_modulo_format(lhs_in, rhs_in);
    }
    // The other operand must be of the same family: str with str, bytes-like with bytes-like.
    size_t rlen;
    const byte *rdata;
    qn_buffer_info_t info;
    if (text) {
        if (!qn_obj_is_str(rhs_in)) {
            // For containment lhs_in is the string searched and rhs_in the value looked for, the
            // reverse of the source order in x in s. The "left operand" of the message is
            // therefore rhs_in.
            if (op == QN_BINARY_OP_CONTAINS) {
                qn_raise_TypeError(QN_ERROR_TEXT("'in <string>' requires string as left operand"));
            }
            // Returning null leaves the outcome for mixed types, such as 'a' == 1 or 'a' + 1, to
            // the general operator code.
            return QN_NULL_OBJ;
        }
        rdata = (const byte *)qn_obj_str_get_data(rhs_in, &rlen);
    } else if (op == QN_BINARY_OP_CONTAINS && qn_obj_is_integer(rhs_in)) {
        // An integer looks for a single byte value, so 97 in b'abc' is true. Values that no byte
        // can have raise instead of answering false.
        qn_int_t v = qn_obj_get_int(rhs_in);
        if (v < 0 || v > 255) {
            qn_raise_ValueError(QN_ERROR_TEXT("byte must be in range(0, 256)"));
        }
        // The length test keeps memchr from being called for an empty object, whose data pointer
        // need not be usable.
        return qn_obj_new_bool(llen != 0 && memchr(ldata, (int)v, llen) != nullptr);
    } else if (!qn_obj_is_str(rhs_in) && qn_get_buffer(rhs_in, &info, QN_BUF_READ)) {
        rdata = (const byte *)info.buf;
        rlen = info.len;
        // Other buffer objects may be concatenated or searched for, but comparing with them is
        // left unsupported.
        if (op != QN_BINARY_OP_ADD && op != QN_BINARY_OP_CONTAINS && !qn_obj_is_str_or_bytes(rhs_in) &&
            !qn_obj_is_type(rhs_in, &qn_type_bytearray)) {
            return QN_NULL_OBJ;  // bytes compare only with bytes and bytearray
        }
    } else {
        return QN_NULL_OBJ;
    }
    switch (op) {
        case QN_BINARY_OP_EQUAL:
            return qn_obj_new_bool(llen == rlen && memcmp(ldata, rdata, llen) == 0);
        case QN_BINARY_OP_LESS:
            return qn_obj_new_bool(bytes_compare(ldata, llen, rdata, rlen) < 0);
        case QN_BINARY_OP_LESS_EQUAL:
            return qn_obj_new_bool(bytes_compare(ldata, llen, rdata, rlen) <= 0);
        case QN_BINARY_OP_MORE:
            return qn_obj_new_bool(bytes_compare(ldata, llen, rdata, rlen) > 0);
        case QN_BINARY_OP_MORE_EQUAL:
            return qn_obj_new_bool(bytes_compare(ldata, llen, rdata, rlen) >= 0);
        case QN_BINARY_OP_CONTAINS:
            return qn_obj_new_bool(find_subbytes(ldata, llen, rdata, rlen, 1) != nullptr);
        case QN_BINARY_OP_ADD: {
            // Sharing the left operand is allowed only because str and bytes are immutable. A
            // bytearray falls through and gets a new object, otherwise changing the result would
            // change the operand too.
            if (rlen == 0 && qn_obj_is_str_or_bytes(lhs_in)) {
                return lhs_in;
            }
            // Written as a subtraction so that the check cannot wrap. It also protects the size
            // calculations of str_concat and of the buffer below.
            if (llen > ((size_t)-1 >> 1) - rlen) {
                qn_raise_msg(&qn_type_OverflowError, QN_ERROR_TEXT("repeated string is too long"));
            }
            if (llen == 0 && text && qn_obj_is_str(rhs_in)) {
                return rhs_in;  // '' + s is s
            }
            // Only str takes the single-block route, where the hash is carried over. Bytes and
            // bytearray are assembled in a temporary buffer and copied into an object of the left
            // operand's kind.
            if (text) {
                return str_concat(lhs_in, ldata, llen, rdata, rlen);
            }
            vstr_t vstr;
            vstr_init(&vstr, llen + rlen + 1);
            vstr_add_strn(&vstr, (const char *)ldata, llen);
            vstr_add_strn(&vstr, (const char *)rdata, rlen);
            qn_obj_t result = new_like(lhs_in, (const byte *)vstr.buf, vstr.len);
            vstr_clear(&vstr);
            return result;
        }
        default:
            return QN_NULL_OBJ;
    }
}

static qn_obj_t bytes_subscr(qn_obj_t self_in, qn_obj_t index, qn_obj_t value) {
    if (qn_obj_is_str(self_in)) {
        return qn_obj_str_subscr(self_in, index, value);
    }
    // QN_MARK_OBJ stands for a load. Any other value means a store or a delete, which immutable
    // bytes do not support.
    if (value != QN_MARK_OBJ) {
        return QN_NULL_OBJ;
    }
    GET_STR_DATA_LEN(self_in, data, len);
    if (qn_obj_is_type(index, &qn_type_slice)) {
        qn_seq_slice_t s;
        qn_seq_slice_indices(index, len, &s);
        // With a step of 1 the selected bytes are contiguous and can be copied directly from the
        // original.
        if (s.step == 1) {
            return qn_obj_new_bytes(data + s.start, s.count);
        }
        vstr_t vstr;
        vstr_init(&vstr, s.count + 1);
        for (size_t i = 0; i < s.count; i++) {
            // The index is cast to a signed type so that a negative step counts downwards:
            // b'abcdef'[::-2] starts at 5 with step -2 and takes offsets 5, 3 and 1.
            vstr_add_byte(&vstr, data[s.start + (qn_int_t)i * s.step]);
        }
        return qn_obj_new_bytes_from_vstr(&vstr);
    }
    // A single index yields an integer, not a bytes object of length 1: b'a'[0] is 97.
    return QN_OBJ_NEW_SMALL_INT(data[qn_get_index(&qn_type_bytes, len, index, false)]);
}

static qn_int_t bytes_get_buffer(qn_obj_t self_in, qn_buffer_info_t *info, qn_uint_t flags) {
    // A nonzero result refuses the request. Both str and bytes use this function, so neither can
    // be changed through a buffer.
    if (flags & QN_BUF_WRITE) {
        return 1;  // immutable
    }
    GET_STR_DATA_LEN(self_in, data, len);
    info->buf = (void *)data;
    info->len = len;
    info->typecode = 'B';
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Method helpers.

typedef struct {
    // A borrowed view of the object's bytes; len counts bytes even when text is set. Positions and
    // widths passed in by Python code are in units and have to go through units_of or unit_offset.
    const byte *data;
    size_t len;
    bool text;  // units are UTF-8 characters, not bytes
} str_self_t;

static str_self_t self_of(qn_obj_t self) {
    str_self_t s;
    s.data = qn_obj_str_self_data(self, &s.len);
    s.text = qn_obj_is_str(self);
    return s;
}

// Converts a byte count into what Python code counts: characters for str, bytes otherwise. The
// range has to start and end on character boundaries for the answer to make sense for text.
static size_t units_of(const str_self_t *s, const byte *p, size_t n) {
    return s->text ? qn_utf8_charlen(p, n) : n;
}

// The inverse of units_of, giving the address where a unit begins. For bytes, a unit beyond the
// end is cut back to the end of the data.
static const byte *unit_offset(const str_self_t *s, size_t unit) {
    return s->text ? qn_utf8_offset(s->data, s->len, unit) : s->data + (unit < s->len ? unit : s->len);
}

// The byte range that optional start and end arguments select, with slice rules (negative counts from the
// end, None is absent); false when the range is inverted (start beyond end), where nothing can match.
static bool get_range(const str_self_t *s, size_t n, const qn_obj_t *args, const byte **begin, const byte **end) {
    qn_int_t units = (qn_int_t)units_of(s, s->data, s->len);
    qn_int_t start = 0, stop = units;
    if (n > 0 && args[0] != qn_const_none) {
        start = qn_obj_get_int(args[0]);
        // A negative start counts from the end and stops at 0: for 'hello', -3 becomes 2 and -9
        // becomes 0. The addition happens inside the condition, so start already holds the
        // adjusted value when it is tested again.
        if (start < 0 && (start += units) < 0) {
            start = 0;
        }
    }
    if (n > 1 && args[1] != qn_const_none) {
        stop = qn_obj_get_int(args[1]);
        if (stop < 0 && (stop += units) < 0) {
            stop = 0;
        } else if (stop > units) {
            stop = units;
        }
    }
    // start is not limited to the length before this test. As stop is, passing it means 0 <= start
    // <= stop <= units and both offsets are valid. 'abc'.find('', 3) gives 3, while a start of 4
    // is beyond the stop of 3 and finds nothing.
    if (start > stop) {
        return false;
    }
    *begin = unit_offset(s, (size_t)start);
    *end = unit_offset(s, (size_t)stop);
    return true;
}

// The range from tab to carriage return covers codes 9 to 13, so newline, vertical tab and form
// feed count as well.
static inline bool is_space(byte c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
static inline bool is_upper(byte c) {
    return c >= 'A' && c <= 'Z';
}
static inline bool is_lower(byte c) {
    return c >= 'a' && c <= 'z';
}
static inline bool is_alpha(byte c) {
    return is_upper(c) || is_lower(c);
}
static inline bool is_digit(byte c) {
    return c >= '0' && c <= '9';
}
// Upper and lower case ASCII letters are 32 apart. Bytes of multi-byte characters are all at or
// above 0x80, so they are never taken for letters, and applying this to every byte of a UTF-8 text
// keeps it valid.
static inline byte to_upper(byte c) {
    return is_lower(c) ? (byte)(c - 32) : c;
}
static inline byte to_lower(byte c) {
    return is_upper(c) ? (byte)(c + 32) : c;
}

// encode and decode: both optional, by position or name.
static const qn_arg_t codec_args[] = {
    {QN_QSTR_encoding, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
    {QN_QSTR_errors, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
};

// ---------------------------------------------------------------------------------------------------
// Searching.

static qn_obj_t str_finder(size_t n_args, const qn_obj_t *args, int direction, bool is_index) {
    str_self_t s = self_of(args[0]);
    size_t nlen;
    const byte *needle = arg_data(args[0], args[1], &nlen);
    const byte *begin, *end;
    const byte *hit = nullptr;
    // The first two arguments are self and the needle, so the optional start and end begin at args
    // + 2. An inverted range leaves hit null and is treated as not found, even for an empty
    // needle.
    if (get_range(&s, n_args - 2, args + 2, &begin, &end)) {
        hit = find_subbytes(begin, (size_t)(end - begin), needle, nlen, direction);
    }
    if (hit == nullptr) {
        if (is_index) {
            qn_raise_ValueError(QN_ERROR_TEXT("substring not found"));
        }
        return QN_OBJ_NEW_SMALL_INT(-1);
    }
    // The result is measured from the start of the whole string, not from the searched range, and
    // converted to units: in 'éab' the b is at byte 3, but the answer is 2.
    return QN_OBJ_NEW_SMALL_INT(units_of(&s, s.data, (size_t)(hit - s.data)));
}

static qn_obj_t str_find(size_t n_args, const qn_obj_t *args) {
    return str_finder(n_args, args, 1, false);
}
static qn_obj_t str_rfind(size_t n_args, const qn_obj_t *args) {
    return str_finder(n_args, args, -1, false);
}
static qn_obj_t str_index(size_t n_args, const qn_obj_t *args) {
    return str_finder(n_args, args, 1, true);
}
static qn_obj_t str_rindex(size_t n_args, const qn_obj_t *args) {
    return str_finder(n_args, args, -1, true);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_find_obj, 2, 4, str_find);
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rfind_obj, 2, 4, str_rfind);
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_index_obj, 2, 4, str_index);
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rindex_obj, 2, 4, str_rindex);

static qn_obj_t str_count(size_t n_args, const qn_obj_t *args) {
    str_self_t s = self_of(args[0]);
    size_t nlen;
    const byte *needle = arg_data(args[0], args[1], &nlen);
    const byte *begin, *end;
    if (!get_range(&s, n_args - 2, args + 2, &begin, &end)) {
        return QN_OBJ_NEW_SMALL_INT(0);
    }
    // An empty needle matches before each unit and at the end, so 'abc'.count('') is 4. The loop
    // below could not handle it, because it moves on by nlen and would stay in place.
    if (nlen == 0) {
        return QN_OBJ_NEW_SMALL_INT(units_of(&s, begin, (size_t)(end - begin)) + 1);
    }
    size_t n = 0;
    // Continuing behind each hit counts matches that do not overlap: 'aaaa'.count('aa') finds
    // offsets 0 and 2 and gives 2.
    for (const byte *p = begin; (p = find_subbytes(p, (size_t)(end - p), needle, nlen, 1)) != nullptr; p += nlen) {
        n++;
    }
    return QN_OBJ_NEW_SMALL_INT(n);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_count_obj, 2, 4, str_count);

static qn_obj_t str_starts_ends(size_t n_args, const qn_obj_t *args, bool at_end) {
    str_self_t s = self_of(args[0]);
    const byte *begin, *end;
    // An inverted range answers false before the prefixes are looked at, so their types are not
    // checked in that case.
    if (!get_range(&s, n_args - 2, args + 2, &begin, &end)) {
        return qn_const_false;
    }
    size_t n_choices = 1;
    const qn_obj_t *choices = &args[1];
    // A tuple means any of its members may match. They are examined in order and the first match
    // ends the loop, so a member of the wrong type raises only if it is reached.
    if (qn_obj_is_type(args[1], &qn_type_tuple)) {
        qn_obj_get_array(args[1], &n_choices, (qn_obj_t **)&choices);
    }
    for (size_t i = 0; i < n_choices; i++) {
        size_t plen;
        const byte *p = arg_data(args[0], choices[i], &plen);
        // The length test has to come first, as it keeps end - plen from pointing before begin. An
        // empty prefix or suffix matches whenever the range is valid.
        if (plen <= (size_t)(end - begin) && memcmp(at_end ? end - plen : begin, p, plen) == 0) {
            return qn_const_true;
        }
    }
    return qn_const_false;
}
static qn_obj_t str_startswith(size_t n_args, const qn_obj_t *args) {
    return str_starts_ends(n_args, args, false);
}
static qn_obj_t str_endswith(size_t n_args, const qn_obj_t *args) {
    return str_starts_ends(n_args, args, true);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_startswith_obj, 2, 4, str_startswith);
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_endswith_obj, 2, 4, str_endswith);

static qn_obj_t str_remove_affix(qn_obj_t self, qn_obj_t affix_in, bool at_end) {
    str_self_t s = self_of(self);
    size_t n;
    const byte *affix = arg_data(self, affix_in, &n);
    // At most one copy is removed, so 'aab'.removeprefix('a') is 'ab'. Comparing n with the length
    // first keeps the suffix address inside the data.
    if (n != 0 && n <= s.len && memcmp(at_end ? s.data + s.len - n : s.data, affix, n) == 0) {
        return new_like(self, at_end ? s.data : s.data + n, s.len - n);
    }
    // When nothing is removed an immutable self can be returned as it is, but a bytearray is
    // copied so that the result is always separate from the original.
    return qn_obj_is_str_or_bytes(self) ? self : new_like(self, s.data, s.len);
}
static qn_obj_t str_removeprefix(qn_obj_t self, qn_obj_t prefix) {
    return str_remove_affix(self, prefix, false);
}
static qn_obj_t str_removesuffix(qn_obj_t self, qn_obj_t suffix) {
    return str_remove_affix(self, suffix, true);
}
static QN_DEFINE_CONST_FUN_OBJ_2(str_removeprefix_obj, str_removeprefix);
static QN_DEFINE_CONST_FUN_OBJ_2(str_removesuffix_obj, str_removesuffix);

// ---------------------------------------------------------------------------------------------------
// Splitting and joining.

static void append_piece(qn_obj_t list, qn_obj_t self, const byte *p, size_t n) {
    qn_obj_list_append(list, new_like(self, p, n));
}

// rsplit collects its pieces from the right; they are put back in order once at the end.
static qn_obj_t reversed_in_place(qn_obj_t list) {
    qn_obj_list_t *l = (qn_obj_list_t *)QN_OBJ_TO_PTR(list);
    // j is one past the element to swap, which avoids going below zero for an empty list. With
    // four items the pairs are 0 and 3, then 1 and 2, after which i + 1 < j fails.
    for (size_t i = 0, j = l->len; i + 1 < j; i++, j--) {
        qn_obj_t t = l->items[i];
        l->items[i] = l->items[j - 1];
        l->items[j - 1] = t;
    }
    return list;
}

static qn_obj_t str_split_impl(size_t n_args, const qn_obj_t *args, qn_map_t *kw, int direction) {
    static const qn_arg_t allowed[] = {
        {QN_QSTR_sep, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_maxsplit, QN_ARG_INT, {.u_int = -1}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args - 1, args + 1, kw, QN_ARRAY_SIZE(allowed), allowed, vals);
    qn_obj_t self = args[0];
    str_self_t s = self_of(self);
    qn_obj_t sep = vals[0].u_obj;
    // The loops below test only for exactly zero, so the default of -1, or any other negative
    // value, counts further down and sets no limit.
    qn_int_t maxsplit = vals[1].u_int;
    qn_obj_t result = qn_obj_new_list(0, nullptr);
    const byte *top = s.data, *bot = s.data + s.len;
    if (sep == qn_const_none) {
        // Runs of whitespace separate; leading and trailing whitespace makes no empty pieces.
        if (direction > 0) {
            const byte *p = top;
            for (;;) {
                while (p < bot && is_space(*p)) {
                    p++;
                }
                if (p == bot) {
                    break;
                }
                const byte *q = p;
                // The limit is tested after the whitespace has been skipped: '  a b  ' with a
                // limit of 1 gives 'a', then skips to b and takes the rest as 'b  '.
                if (maxsplit == 0) {
                    q = bot;  // the rest, trailing whitespace included
                } else {
                    while (q < bot && !is_space(*q)) {
                        q++;
                    }
                    maxsplit--;
                }
                append_piece(result, self, p, (size_t)(q - p));
                p = q;
            }
        } else {
            const byte *p = bot;
            for (;;) {
                while (p > top && is_space(p[-1])) {
                    p--;
                }
                if (p == top) {
                    break;
                }
                // The mirror image of the forward loop. p is the end of the piece and q moves left
                // to its start, with characters examined at q[-1]. Stopping only at ASCII
                // whitespace means no multi-byte character is cut.
                const byte *q = p;
                if (maxsplit == 0) {
                    q = top;  // the rest, leading whitespace included
                } else {
                    while (q > top && !is_space(q[-1])) {
                        q--;
                    }
                    maxsplit--;
                }
                qn_obj_list_append(result, new_like(self, q, (size_t)(p - q)));
                p = q;
            }
            reversed_in_place(result);
        }
        return result;
    }
    size_t sep_len;
    const byte *sep_data = arg_data(self, sep, &sep_len);
    // An empty separator would match everywhere without moving on, so it is refused before the
    // loops start.
    if (sep_len == 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("empty separator"));
    }
    if (direction > 0) {
        const byte *p = top;
        const byte *hit;
        while (maxsplit != 0 && (hit = find_subbytes(p, (size_t)(bot - p), sep_data, sep_len, 1)) != nullptr) {
            append_piece(result, self, p, (size_t)(hit - p));
            p = hit + sep_len;
            maxsplit--;
        }
        // The remainder is added even when it is empty, so ''.split(',') gives one empty string
        // and 'a,' gives 'a' and ''. Splitting on whitespace differs: there an empty text gives an
        // empty list.
        append_piece(result, self, p, (size_t)(bot - p));
    } else {
        const byte *p = bot;
        const byte *hit;
        // Each round searches only the part left of the previous hit. 'a,b,c'.rsplit(',', 1) hits
        // offset 3, stores 'c' and then the rest 'a,b', and the final reversal gives 'a,b', 'c'.
        while (maxsplit != 0 && (hit = find_subbytes(top, (size_t)(p - top), sep_data, sep_len, -1)) != nullptr) {
            qn_obj_list_append(result, new_like(self, hit + sep_len, (size_t)(p - hit - sep_len)));
            p = hit;
            maxsplit--;
        }
        qn_obj_list_append(result, new_like(self, top, (size_t)(p - top)));
        reversed_in_place(result);
    }
    return result;
}

static qn_obj_t str_split(size_t n_args, const qn_obj_t *args, qn_map_t *kw) {
    return str_split_impl(n_args, args, kw, 1);
}
static qn_obj_t str_rsplit(size_t n_args, const qn_obj_t *args, qn_map_t *kw) {
    return str_split_impl(n_args, args, kw, -1);
}
static const qn_obj_fun_builtin_var_t str_split_obj = {
    {&qn_type_fun_builtin_var}, QN_FUN_SIG(1, 3, true), {.kw = str_split}};
static const qn_obj_fun_builtin_var_t str_rsplit_obj = {
    {&qn_type_fun_builtin_var}, QN_FUN_SIG(1, 3, true), {.kw = str_rsplit}};

static qn_obj_t str_splitlines(size_t n_args, const qn_obj_t *args, qn_map_t *kw) {
    static const qn_arg_t allowed[] = {{QN_QSTR_keepends, QN_ARG_BOOL, {.u_bool = false}}};
    qn_arg_val_t keepends_val;
    qn_arg_parse_all(n_args - 1, args + 1, kw, 1, allowed, &keepends_val);
    qn_obj_t self = args[0];
    str_self_t s = self_of(self);
    bool keepends = keepends_val.u_bool;
    qn_obj_t result = qn_obj_new_list(0, nullptr);
    const byte *p = s.data, *end = s.data + s.len;
    // The loop ends as soon as the text is used up, so a final line break does not produce an
    // empty last line: 'a\n' gives just 'a', and an empty text gives an empty list.
    while (p < end) {
        const byte *q = p;
        // Text also breaks at vertical tab and form feed; bytes and bytearray break only at
        // newline and carriage return.
        while (q < end && *q != '\n' && *q != '\r' && !(s.text && (*q == '\v' || *q == '\f'))) {
            q++;
        }
        const byte *next = q;
        if (q < end) {
            // A carriage return followed by a newline is one break of two bytes, so 'a\r\nb' gives
            // two lines and not an empty one between them. next starts the following line, and q
            // ends the current one without its break.
            next = q + (*q == '\r' && q + 1 < end && q[1] == '\n' ? 2 : 1);
        }
        append_piece(result, self, p, (size_t)((keepends ? next : q) - p));
        p = next;
    }
    return result;
}
static const qn_obj_fun_builtin_var_t str_splitlines_obj = {
    {&qn_type_fun_builtin_var}, QN_FUN_SIG(1, 2, true), {.kw = str_splitlines}};

static qn_obj_t str_join(qn_obj_t self, qn_obj_t iterable) {
    size_t sep_len;
    const byte *sep = qn_obj_str_self_data(self, &sep_len);
    qn_obj_t items_obj = iterable;
    // Lists and tuples are read in place. Any other iterable is first collected into a list, so
    // that the loop has an array and a known count to work with.
    if (!qn_obj_is_type(iterable, &qn_type_list) && !qn_obj_is_type(iterable, &qn_type_tuple)) {
        items_obj = qn_obj_new_list(0, nullptr);
        qn_obj_list_extend(items_obj, iterable);
    }
    size_t n;
    qn_obj_t *items;
    qn_obj_get_array(items_obj, &n, &items);
    vstr_t vstr;
    vstr_init(&vstr, 16);
    for (size_t i = 0; i < n; i++) {
        qn_obj_t item = str_unwrap(items[i]);
        // The items must be of the separator's kind, str with str and bytes-like with bytes-like.
        // This test is needed besides the buffer test because a str would pass that one.
        bool ok = qn_obj_is_str(self) ? qn_obj_is_str(item) : !qn_obj_is_str(item);
        qn_buffer_info_t info;
        if (!ok || (!qn_obj_is_str(item) && !qn_get_buffer(item, &info, QN_BUF_READ))) {
            vstr_clear(&vstr);
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("sequence item %d: expected %q instance, %s found"),
                              (int)i, qn_obj_is_str(self) ? QN_QSTR_str : QN_QSTR_bytes, qn_obj_get_type_str(item));
        }
        // The separator goes before every item but the first, so one item is joined without it and
        // an empty iterable gives an empty result.
        if (i > 0) {
            vstr_add_strn(&vstr, (const char *)sep, sep_len);
        }
        size_t len;
        const byte *data = qn_obj_str_self_data(item, &len);
        vstr_add_strn(&vstr, (const char *)data, len);
    }
    // Text can take over the buffer without another copy. The bytes kinds are copied by new_like,
    // so the buffer is released separately.
    if (qn_obj_is_str(self)) {
        return qn_obj_new_str_from_vstr(&vstr);
    }
    qn_obj_t result = new_like(self, (const byte *)vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return result;
}
static QN_DEFINE_CONST_FUN_OBJ_2(str_join_obj, str_join);

static qn_obj_t str_partition_impl(qn_obj_t self, qn_obj_t sep_in, int direction) {
    str_self_t s = self_of(self);
    size_t sep_len;
    const byte *sep = arg_data(self, sep_in, &sep_len);
    if (sep_len == 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("empty separator"));
    }
    qn_obj_t empty = new_like(self, nullptr, 0);
    qn_obj_t parts[3] = {empty, empty, empty};
    const byte *hit = find_subbytes(s.data, s.len, sep, sep_len, direction);
    if (hit == nullptr) {
        // Without a hit the whole text goes to the side where the search would have ended: first
        // for partition, last for rpartition. 'abc'.partition('-') is ('abc', '', ''), and
        // rpartition gives ('', '', 'abc').
        parts[direction > 0 ? 0 : 2] = qn_obj_is_str_or_bytes(self) ? self : new_like(self, s.data, s.len);
    } else {
        parts[0] = new_like(self, s.data, (size_t)(hit - s.data));
        parts[1] = new_like(self, sep, sep_len);
        parts[2] = new_like(self, hit + sep_len, (size_t)(s.data + s.len - hit - sep_len));
    }
    return qn_obj_new_tuple(3, parts);
}
static qn_obj_t str_partition(qn_obj_t self, qn_obj_t sep) {
    return str_partition_impl(self, sep, 1);
}
static qn_obj_t str_rpartition(qn_obj_t self, qn_obj_t sep) {
    return str_partition_impl(self, sep, -1);
}
static QN_DEFINE_CONST_FUN_OBJ_2(str_partition_obj, str_partition);
static QN_DEFINE_CONST_FUN_OBJ_2(str_rpartition_obj, str_rpartition);

// ---------------------------------------------------------------------------------------------------
// Stripping and replacing.

// True when the unit at p (of n bytes) is one of the units of chars.
static bool unit_in(const byte *p, size_t n, const byte *chars, size_t chars_len, bool text) {
    const byte *c = chars, *end = chars + chars_len;
    while (c < end) {
        size_t m = text ? qn_utf8_char_bytes(c, end) : 1;
        // Whole units are compared, so a character matches only as a complete UTF-8 sequence and
        // never because it shares a byte with another. Comparing the lengths first keeps memcmp
        // within both units.
        if (m == n && memcmp(c, p, n) == 0) {
            return true;
        }
        c += m;
    }
    return false;
}

// Bytes of the unit that ends just before q (text: the character whose first byte is at or after top).
static size_t unit_before(const byte *top, const byte *q, bool text) {
    const byte *p = q - 1;
    if (text) {
        // UTF-8 continuation bytes have 10 as their top two bits. Going back from behind é, the
        // bytes C3 A9, skips A9 and stops at C3, giving 2. The caller must make sure that q is
        // beyond top.
        while (p > top && (*p & 0xc0) == 0x80) {
            p--;
        }
    }
    return (size_t)(q - p);
}

// which selects the side: negative strips only the left, positive only the right and zero both,
// which is why the two loops test <= 0 and >= 0.
static qn_obj_t str_strip_impl(size_t n_args, const qn_obj_t *args, int which) {
    qn_obj_t self = args[0];
    str_self_t s = self_of(self);
    const byte *chars = nullptr;
    size_t chars_len = 0;
    if (n_args > 1 && args[1] != qn_const_none) {
        chars = arg_data(self, args[1], &chars_len);
    }
    const byte *p = s.data, *q = s.data + s.len;
    if (which <= 0) {
        while (p < q) {
            size_t n = s.text ? qn_utf8_char_bytes(p, q) : 1;
            // A null chars pointer selects the whitespace rule, which needs just one byte because
            // whitespace here is ASCII. Otherwise chars is a set of units in any order, not a
            // prefix to remove.
            if (chars == nullptr ? !is_space(*p) : !unit_in(p, n, chars, chars_len, s.text)) {
                break;
            }
            p += n;
        }
    }
    if (which >= 0) {
        // The left loop has already moved p, and it serves as the limit here. A text made only of
        // stripped characters ends with p equal to q and gives an empty result.
        while (q > p) {
            size_t n = unit_before(p, q, s.text);
            if (chars == nullptr ? !is_space(q[-1]) : !unit_in(q - n, n, chars, chars_len, s.text)) {
                break;
            }
            q -= n;
        }
    }
    if (p == s.data && q == s.data + s.len && qn_obj_is_str_or_bytes(self)) {
        return self;
    }
    return new_like(self, p, (size_t)(q - p));
}
static qn_obj_t str_strip(size_t n_args, const qn_obj_t *args) {
    return str_strip_impl(n_args, args, 0);
}
static qn_obj_t str_lstrip(size_t n_args, const qn_obj_t *args) {
    return str_strip_impl(n_args, args, -1);
}
static qn_obj_t str_rstrip(size_t n_args, const qn_obj_t *args) {
    return str_strip_impl(n_args, args, 1);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_strip_obj, 1, 2, str_strip);
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_lstrip_obj, 1, 2, str_lstrip);
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rstrip_obj, 1, 2, str_rstrip);

static qn_obj_t str_replace(size_t n_args, const qn_obj_t *args) {
    qn_obj_t self = args[0];
    str_self_t s = self_of(self);
    size_t old_len, new_len;
    const byte *old_data = arg_data(self, args[1], &old_len);
    const byte *new_data = arg_data(self, args[2], &new_len);
    // A negative count means no limit, since the loops stop only when max reaches exactly zero.
    qn_int_t max = n_args > 3 ? qn_obj_get_int(args[3]) : -1;
    vstr_t vstr;
    vstr_init(&vstr, s.len + 1);
    const byte *p = s.data, *end = s.data + s.len;
    if (old_len == 0) {
        // The new text goes before every unit and at the end.
        for (;;) {
            // The test for the end comes after the insertion, which is what puts the new text
            // behind the last unit too: 'ab'.replace('', '-') gives '-a-b-'. With a limit of 2 it
            // gives '-a-b', the remaining units being copied unchanged.
            if (max != 0) {
                vstr_add_strn(&vstr, (const char *)new_data, new_len);
                max--;
            }
            if (p == end) {
                break;
            }
            size_t n = s.text ? qn_utf8_char_bytes(p, end) : 1;
            vstr_add_strn(&vstr, (const char *)p, n);
            p += n;
        }
    } else {
        const byte *hit;
        while (max != 0 && (hit = find_subbytes(p, (size_t)(end - p), old_data, old_len, 1)) != nullptr) {
            vstr_add_strn(&vstr, (const char *)p, (size_t)(hit - p));
            vstr_add_strn(&vstr, (const char *)new_data, new_len);
            // The search continues behind the old text in the source, so text that was just
            // inserted is never searched for further matches.
            p = hit + old_len;
            max--;
        }
        vstr_add_strn(&vstr, (const char *)p, (size_t)(end - p));
    }
    if (s.text) {
        return qn_obj_new_str_from_vstr(&vstr);
    }
    qn_obj_t result = new_like(self, (const byte *)vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return result;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_replace_obj, 3, 4, str_replace);

// ---------------------------------------------------------------------------------------------------
// Case conversion (ASCII letters; other characters are kept).

typedef enum { CASE_UPPER, CASE_LOWER, CASE_SWAP, CASE_CAPITALIZE, CASE_TITLE } case_op_t;

static qn_obj_t str_case(qn_obj_t self, case_op_t op) {
    str_self_t s = self_of(self);
    vstr_t vstr;
    vstr_init(&vstr, s.len + 1);
    // Used only for title case: whether the previous byte was a letter. Anything else, an
    // apostrophe included, starts a new word, so "they're" becomes "They'Re".
    bool prev_cased = false;
    for (size_t i = 0; i < s.len; i++) {
        byte c = s.data[i];
        switch (op) {
            case CASE_UPPER:
                c = to_upper(c);
                break;
            case CASE_LOWER:
                c = to_lower(c);
                break;
            case CASE_SWAP:
                c = is_upper(c) ? to_lower(c) : to_upper(c);
                break;
            case CASE_CAPITALIZE:
                // Only the very first byte is raised and the rest lowered. If the text starts with
                // a character that is not an ASCII letter, nothing is raised.
                c = i == 0 ? to_upper(c) : to_lower(c);
                break;
            case CASE_TITLE:
                c = prev_cased ? to_lower(c) : to_upper(c);
                prev_cased = is_alpha(c);
                break;
        }
        vstr_add_byte(&vstr, c);
    }
    if (s.text) {
        return qn_obj_new_str_from_vstr(&vstr);
    }
    qn_obj_t result = new_like(self, (const byte *)vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return result;
}
static qn_obj_t str_upper(qn_obj_t self) {
    return str_case(self, CASE_UPPER);
}
static qn_obj_t str_lower(qn_obj_t self) {
    return str_case(self, CASE_LOWER);
}
static qn_obj_t str_swapcase(qn_obj_t self) {
    return str_case(self, CASE_SWAP);
}
static qn_obj_t str_capitalize(qn_obj_t self) {
    return str_case(self, CASE_CAPITALIZE);
}
static qn_obj_t str_title(qn_obj_t self) {
    return str_case(self, CASE_TITLE);
}
static QN_DEFINE_CONST_FUN_OBJ_1(str_upper_obj, str_upper);
static QN_DEFINE_CONST_FUN_OBJ_1(str_lower_obj, str_lower);
static QN_DEFINE_CONST_FUN_OBJ_1(str_swapcase_obj, str_swapcase);
static QN_DEFINE_CONST_FUN_OBJ_1(str_capitalize_obj, str_capitalize);
static QN_DEFINE_CONST_FUN_OBJ_1(str_title_obj, str_title);
// Case is ASCII-only here, so folding is lowering.
static QN_DEFINE_CONST_FUN_OBJ_1(str_casefold_obj, str_lower);

// ---------------------------------------------------------------------------------------------------
// Character mapping: translate and maketrans.

// table[key], or null when the table raises LookupError (the character is then kept).
static qn_obj_t translate_lookup(qn_obj_t table, qn_obj_t key) {
    // Dictionaries are searched directly, which makes a missing key a plain null result without
    // the cost of raising and catching an exception.
    if (qn_obj_is_dict_or_ordereddict(table)) {
        qn_map_elem_t *e = qn_map_lookup(qn_obj_dict_get_map(table), key, QN_MAP_LOOKUP);
        return e != nullptr ? e->value : QN_NULL_OBJ;
    }
    nlr_buf_t nlr;
    // nlr_push returns zero on the first pass and nonzero when an exception brings control back.
    // The handler must be popped on the normal path before returning, because nlr lives in this
    // function's stack frame.
    if (nlr_push(&nlr) == 0) {
        qn_obj_t value = qn_obj_subscr(table, key, QN_MARK_OBJ);
        nlr_pop();
        return value;
    }
    // Only LookupError and what derives from it mean "no mapping"; other exceptions from the
    // table's own code are passed on unchanged.
    if (!qn_obj_exception_match(QN_OBJ_FROM_PTR(nlr.ret_val), &qn_type_LookupError)) {
        nlr_jump(nlr.ret_val);
    }
    return QN_NULL_OBJ;
}

// translate(table): each character's code point is looked up; None deletes it, an int or a str replaces it.
static qn_obj_t str_translate(qn_obj_t self, qn_obj_t table) {
    str_self_t s = self_of(self);
    vstr_t vstr;
    vstr_init(&vstr, s.len + 1);
    for (const byte *p = s.data, *end = s.data + s.len; p < end;) {
        size_t n = qn_utf8_char_bytes(p, end);
        qn_obj_t to = translate_lookup(table, QN_OBJ_NEW_SMALL_INT(qn_utf8_get_char(p, end)));
        // A missing entry keeps the character, which is different from an entry of None. None
        // matches no branch that adds text, so the character is dropped.
        if (to == QN_NULL_OBJ) {
            vstr_add_strn(&vstr, (const char *)p, n);
        } else if (qn_obj_is_integer(to)) {
            qn_int_t cp = qn_obj_get_int(to);
            // 0x10ffff is the highest Unicode code point. The check runs before the cast, which
            // would turn a negative number into a large one.
            if (cp < 0 || cp > 0x10ffff) {
                vstr_clear(&vstr);
                qn_raise_ValueError(QN_ERROR_TEXT("character mapping must be in range(0x110000)"));
            }
            vstr_add_char(&vstr, (unsigned)cp);
        } else if (qn_obj_is_str(str_unwrap(to))) {
            GET_STR_DATA_LEN(str_unwrap(to), data, len);
            vstr_add_strn(&vstr, (const char *)data, len);
        } else if (to != qn_const_none) {
            vstr_clear(&vstr);
            qn_raise_TypeError(QN_ERROR_TEXT("character mapping must return integer, None or str"));
        }
        p += n;
    }
    return qn_obj_new_str_from_vstr(&vstr);
}
static QN_DEFINE_CONST_FUN_OBJ_2(str_translate_obj, str_translate);

static qn_obj_t code_point_of(qn_obj_t one_char) {
    return qn_str_ord(str_unwrap(one_char));
}

// str.maketrans(x[, y[, z]]): a dict from code points to code points, strings or None.
static qn_obj_t str_maketrans(size_t n_args, const qn_obj_t *args) {
    qn_obj_t table = qn_obj_new_dict(0);
    if (n_args == 1) {
        if (!qn_obj_is_dict_or_ordereddict(args[0])) {
            qn_raise_TypeError(QN_ERROR_TEXT("if you give only one argument to maketrans it must be a dict"));
        }
        qn_map_t *map = qn_obj_dict_get_map(args[0]);
        // The hash table is walked slot by slot over its allocated size, so slots that hold no
        // entry have to be skipped.
        for (size_t i = 0; i < map->alloc; i++) {
            if (!qn_map_slot_is_filled(map, i)) {
                continue;
            }
            qn_obj_t key = map->table[i].key;
            if (qn_obj_is_str(str_unwrap(key))) {
                size_t len;
                const byte *data = (const byte *)qn_obj_str_get_data(str_unwrap(key), &len);
                if (qn_utf8_charlen(data, len) != 1) {
                    qn_raise_ValueError(QN_ERROR_TEXT("string keys in translate table must be of length 1"));
                }
                // translate looks up code points, so a key given as a character is turned into its
                // number: {'a': 'x'} becomes {97: 'x'}. The values are stored unchecked, and
                // translate examines them when it uses them.
                key = code_point_of(key);
            } else if (!qn_obj_is_integer(key)) {
                qn_raise_TypeError(QN_ERROR_TEXT("keys in translate table must be strings or integers"));
            }
            qn_obj_dict_store(table, key, map->table[i].value);
        }
        return table;
    }
    qn_obj_t from = str_unwrap(args[0]), to = str_unwrap(args[1]);
    if (!qn_obj_is_str(from) || !qn_obj_is_str(to)) {
        qn_raise_TypeError(QN_ERROR_TEXT("maketrans() arguments must be str"));
    }
    GET_STR_DATA_LEN(from, fd, fl);
    GET_STR_DATA_LEN(to, td, tl);
    // Lengths are compared in characters, so 'e' and 'é' pair up although they take one and two
    // bytes.
    if (qn_utf8_charlen(fd, fl) != qn_utf8_charlen(td, tl)) {
        qn_raise_ValueError(QN_ERROR_TEXT("the first two maketrans arguments must have equal length"));
    }
    for (const byte *f = fd, *t = td; f < fd + fl;) {
        qn_obj_dict_store(table, QN_OBJ_NEW_SMALL_INT(qn_utf8_get_char(f, fd + fl)),
                          QN_OBJ_NEW_SMALL_INT(qn_utf8_get_char(t, td + tl)));
        // The two pointers advance by their own character widths. Since the character counts are
        // equal, t reaches its end together with f and the loop needs to test only one of them.
        f += qn_utf8_char_bytes(f, fd + fl);
        t += qn_utf8_char_bytes(t, td + tl);
    }
    if (n_args == 3) {
        qn_obj_t del = str_unwrap(args[2]);
        if (!qn_obj_is_str(del)) {
            qn_raise_TypeError(QN_ERROR_TEXT("maketrans() arguments must be str"));
        }
        GET_STR_DATA_LEN(del, dd, dl);
        // Deletions are stored last and so override an earlier pair for the same character:
        // maketrans('a', 'b', 'a') maps 97 to None.
        for (const byte *d = dd; d < dd + dl; d += qn_utf8_char_bytes(d, dd + dl)) {
            qn_obj_dict_store(table, QN_OBJ_NEW_SMALL_INT(qn_utf8_get_char(d, dd + dl)), qn_const_none);
        }
    }
    return table;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_maketrans_fun_obj, 1, 3, str_maketrans);
static const qn_obj_static_class_method_t str_maketrans_obj = {{&qn_type_staticmethod},
                                                               QN_ROM_PTR(&str_maketrans_fun_obj)};

// ---------------------------------------------------------------------------------------------------
// Padding.

// width units of padding around the text: left, right or (extra on the right as CPython does) centred.
static qn_obj_t str_pad(size_t n_args, const qn_obj_t *args, int where) {
    qn_obj_t self = args[0];
    str_self_t s = self_of(self);
    qn_int_t width = qn_obj_get_int(args[1]);
    const byte *fill = (const byte *)" ";
    size_t fill_len = 1;
    if (n_args > 2) {
        fill = arg_data(self, args[2], &fill_len);
        // Measured in units, so for text a fill character of several bytes such as é is accepted,
        // while for the bytes kinds it has to be a single byte.
        if (units_of(&s, fill, fill_len) != 1) {
            qn_raise_TypeError(QN_ERROR_TEXT("The fill character must be exactly one character long"));
        }
    }
    size_t units = units_of(&s, s.data, s.len);
    // The sign is tested first, because converting a negative width to size_t would make it huge
    // and ask for an enormous amount of padding.
    if (width <= 0 || (size_t)width <= units) {
        return qn_obj_is_str_or_bytes(self) ? self : new_like(self, s.data, s.len);
    }
    size_t pad = (size_t)width - units;
    // When centring, an odd amount of padding puts the extra unit on the left if the width is odd
    // too, else on the right. 'ab' in width 5 has pad 3 and left 1 + 1 = 2; 'abc' in width 6 has
    // pad 3 and left 1.
    size_t left = where < 0 ? 0 : where > 0 ? pad : pad / 2 + (pad & (size_t)width & 1);
    vstr_t vstr;
    vstr_init(&vstr, s.len + pad * fill_len + 1);
    for (size_t i = 0; i < left; i++) {
        vstr_add_strn(&vstr, (const char *)fill, fill_len);
    }
    vstr_add_strn(&vstr, (const char *)s.data, s.len);
    for (size_t i = left; i < pad; i++) {
        vstr_add_strn(&vstr, (const char *)fill, fill_len);
    }
    if (s.text) {
        return qn_obj_new_str_from_vstr(&vstr);
    }
    qn_obj_t result = new_like(self, (const byte *)vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return result;
}
static qn_obj_t str_ljust(size_t n_args, const qn_obj_t *args) {
    return str_pad(n_args, args, -1);
}
static qn_obj_t str_rjust(size_t n_args, const qn_obj_t *args) {
    return str_pad(n_args, args, 1);
}
static qn_obj_t str_center(size_t n_args, const qn_obj_t *args) {
    return str_pad(n_args, args, 0);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_ljust_obj, 2, 3, str_ljust);
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rjust_obj, 2, 3, str_rjust);
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_center_obj, 2, 3, str_center);

static qn_obj_t str_zfill(qn_obj_t self, qn_obj_t width_in) {
    str_self_t s = self_of(self);
    qn_int_t width = qn_obj_get_int(width_in);
    size_t units = units_of(&s, s.data, s.len);
    if (width <= 0 || (size_t)width <= units) {
        return qn_obj_is_str_or_bytes(self) ? self : new_like(self, s.data, s.len);
    }
    size_t pad = (size_t)width - units;
    vstr_t vstr;
    vstr_init(&vstr, s.len + pad + 1);
    // A leading sign stays in front of the zeros: '-5' in width 4 has pad 2 and becomes '-005'.
    // For an empty text the length test prevents reading the first byte.
    size_t sign = s.len > 0 && (s.data[0] == '+' || s.data[0] == '-') ? 1 : 0;
    vstr_add_strn(&vstr, (const char *)s.data, sign);
    memset(vstr_add_len(&vstr, pad), '0', pad);
    vstr_add_strn(&vstr, (const char *)s.data + sign, s.len - sign);
    if (s.text) {
        return qn_obj_new_str_from_vstr(&vstr);
    }
    qn_obj_t result = new_like(self, (const byte *)vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return result;
}
static QN_DEFINE_CONST_FUN_OBJ_2(str_zfill_obj, str_zfill);

static qn_obj_t str_expandtabs(size_t n_args, const qn_obj_t *args) {
    qn_obj_t self = args[0];
    str_self_t s = self_of(self);
    qn_int_t tabsize = n_args > 1 ? qn_obj_get_int(args[1]) : 8;
    vstr_t vstr;
    vstr_init(&vstr, s.len + 1);
    size_t column = 0;
    const byte *p = s.data, *end = s.data + s.len;
    while (p < end) {
        size_t n = s.text ? qn_utf8_char_bytes(p, end) : 1;
        if (*p == '\t') {
            // With a tab size of zero or less tabs are simply dropped, which also avoids taking
            // the remainder by zero.
            if (tabsize > 0) {
                // Fills up to the next multiple of the tab size, always at least one space: at
                // column 2 with size 4 it adds 2, at column 4 it adds 4.
                size_t spaces = (size_t)tabsize - column % (size_t)tabsize;
                memset(vstr_add_len(&vstr, spaces), ' ', spaces);
                column += spaces;
            }
        } else {
            vstr_add_strn(&vstr, (const char *)p, n);
            // The column counts units, not bytes, so a multi-byte character moves it by one.
            // Either line break character starts again at zero.
            column = *p == '\n' || *p == '\r' ? 0 : column + 1;
        }
        p += n;
    }
    if (s.text) {
        return qn_obj_new_str_from_vstr(&vstr);
    }
    qn_obj_t result = new_like(self, (const byte *)vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return result;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_expandtabs_obj, 1, 2, str_expandtabs);

// ---------------------------------------------------------------------------------------------------
// Character-class tests (ASCII classes; a character beyond ASCII belongs to none of them).

typedef bool (*byte_class_t)(byte c);
static bool class_alnum(byte c) {
    return is_alpha(c) || is_digit(c);
}

// Tests the text byte by byte. That is enough for UTF-8, because the bytes of characters beyond
// ASCII fail every class passed in here and so make the answer false.
static qn_obj_t str_all_of(qn_obj_t self, byte_class_t cls) {
    str_self_t s = self_of(self);
    // An empty text belongs to no class; without this test the loop would not run and the answer
    // would be true.
    if (s.len == 0) {
        return qn_const_false;
    }
    for (size_t i = 0; i < s.len; i++) {
        if (!cls(s.data[i])) {
            return qn_const_false;
        }
    }
    return qn_const_true;
}

// isupper/islower: at least one cased character and none of the other case.
static qn_obj_t str_is_case(qn_obj_t self, bool upper) {
    str_self_t s = self_of(self);
    bool any = false;
    for (size_t i = 0; i < s.len; i++) {
        byte c = s.data[i];
        if (upper ? is_lower(c) : is_upper(c)) {
            return qn_const_false;
        }
        // Characters without case neither help nor harm, so 'A1' is upper case, while '12' has no
        // letter at all and is not.
        any |= is_alpha(c);
    }
    return qn_obj_new_bool(any);
}

static qn_obj_t str_isalpha(qn_obj_t self) {
    return str_all_of(self, is_alpha);
}
static qn_obj_t str_isdigit(qn_obj_t self) {
    return str_all_of(self, is_digit);
}
static qn_obj_t str_isspace(qn_obj_t self) {
    return str_all_of(self, is_space);
}
static qn_obj_t str_isalnum(qn_obj_t self) {
    return str_all_of(self, class_alnum);
}
static qn_obj_t str_isupper(qn_obj_t self) {
    return str_is_case(self, true);
}
static qn_obj_t str_islower(qn_obj_t self) {
    return str_is_case(self, false);
}
// Unlike the class tests, an empty text passes this one.
static qn_obj_t str_isascii(qn_obj_t self) {
    str_self_t s = self_of(self);
    for (size_t i = 0; i < s.len; i++) {
        if (s.data[i] >= 0x80) {
            return qn_const_false;
        }
    }
    return qn_const_true;
}
// Cased characters follow only uncased ones when upper case and only cased ones when lower case.
static qn_obj_t str_istitle(qn_obj_t self) {
    str_self_t s = self_of(self);
    bool prev_cased = false, any = false;
    for (size_t i = 0; i < s.len; i++) {
        byte c = s.data[i];
        if (is_upper(c)) {
            if (prev_cased) {
                return qn_const_false;
            }
            // prev_cased stays set through the lower case letters that follow and is cleared by
            // anything that is not an ASCII letter. 'Ab Cd' passes, 'AB' fails at the B and 'ab'
            // fails at the a.
            prev_cased = any = true;
        } else if (is_lower(c)) {
            if (!prev_cased) {
                return qn_const_false;
            }
        } else {
            prev_cased = false;
        }
    }
    return qn_obj_new_bool(any);
}
static qn_obj_t str_isidentifier(qn_obj_t self) {
    str_self_t s = self_of(self);
    if (s.len == 0 || is_digit(s.data[0])) {
        return qn_const_false;
    }
    for (size_t i = 0; i < s.len; i++) {
        byte c = s.data[i];
        // Bytes from 0x80 are let through here, so characters beyond ASCII are accepted in names
        // without looking at their class. The UTF-8 check at the end only makes sure that they are
        // well formed.
        if (!class_alnum(c) && c != '_' && c < 0x80) {
            return qn_const_false;
        }
    }
    return qn_obj_new_bool(qn_utf8_check(s.data, s.len));
}
// Code points outside ASCII that are not printable: C1 controls, format characters, separators other
// than the space, surrogates, private use and the non-characters (ranges, inclusive).
static const uint32_t unprintable_ranges[][2] = {
    {0x80, 0xa0},       {0xad, 0xad},       {0x600, 0x605},     {0x61c, 0x61c},     {0x6dd, 0x6dd},
    {0x70f, 0x70f},     {0x180e, 0x180e},   {0x1680, 0x1680},   {0x2000, 0x200f},   {0x2028, 0x202f},
    {0x205f, 0x2064},   {0x2066, 0x206f},   {0x3000, 0x3000},   {0xd800, 0xf8ff},   {0xfeff, 0xfeff},
    {0xfff9, 0xfffb},   {0xfffe, 0xffff},   {0xe0000, 0xe0fff}, {0xf0000, 0x10ffff},
};

static bool is_printable_char(uint32_t c) {
    if (c < 0x80) {
        return c >= 0x20 && c < 0x7f;
    }
    // The ranges are searched one after the other, so their order in the table does not matter. A
    // code point outside all of them counts as printable, whether or not Unicode has assigned it.
    for (const auto &r : unprintable_ranges) {
        if (c >= r[0] && c <= r[1]) {
            return false;
        }
    }
    return true;
}

// Has to decode whole characters, since the table holds code points and not bytes. An empty text
// counts as printable.
static qn_obj_t str_isprintable(qn_obj_t self) {
    str_self_t s = self_of(self);
    for (const byte *p = s.data, *end = s.data + s.len; p < end; p += qn_utf8_char_bytes(p, end)) {
        if (!is_printable_char(qn_utf8_get_char(p, end))) {
            return qn_const_false;
        }
    }
    return qn_const_true;
}
static QN_DEFINE_CONST_FUN_OBJ_1(str_isprintable_obj, str_isprintable);
static QN_DEFINE_CONST_FUN_OBJ_1(str_isalpha_obj, str_isalpha);
static QN_DEFINE_CONST_FUN_OBJ_1(str_isdigit_obj, str_isdigit);
static QN_DEFINE_CONST_FUN_OBJ_1(str_isspace_obj, str_isspace);
static QN_DEFINE_CONST_FUN_OBJ_1(str_isalnum_obj, str_isalnum);
static QN_DEFINE_CONST_FUN_OBJ_1(str_isupper_obj, str_isupper);
static QN_DEFINE_CONST_FUN_OBJ_1(str_islower_obj, str_islower);
static QN_DEFINE_CONST_FUN_OBJ_1(str_isascii_obj, str_isascii);
static QN_DEFINE_CONST_FUN_OBJ_1(str_istitle_obj, str_istitle);
static QN_DEFINE_CONST_FUN_OBJ_1(str_isidentifier_obj, str_isidentifier);

// ---------------------------------------------------------------------------------------------------
// Codec methods, hex, format.

static qn_obj_t str_encode(size_t n_args, const qn_obj_t *args, qn_map_t *kw) {
    qn_arg_val_t vals[QN_ARRAY_SIZE(codec_args)];
    qn_arg_parse_all(n_args - 1, args + 1, kw, QN_ARRAY_SIZE(codec_args), codec_args, vals);
    codec_t codec = codec_of(vals[0].u_obj);
    errors_t errors = errors_of(vals[1].u_obj);
    GET_STR_DATA_LEN(args[0], data, len);
    // A str already holds UTF-8, so encoding to it is a plain copy and cannot fail on a character,
    // which is why the errors setting plays no part here.
    if (codec == CODEC_UTF8) {
        return qn_obj_new_bytes(data, len);
    }
    vstr_t vstr;
    vstr_init(&vstr, len + 1);
    encode_single_byte(&vstr, data, len, codec, errors);
    return qn_obj_new_bytes_from_vstr(&vstr);
}
static const qn_obj_fun_builtin_var_t str_encode_obj = {
    {&qn_type_fun_builtin_var}, QN_FUN_SIG(1, 3, true), {.kw = str_encode}};

static qn_obj_t bytes_decode(size_t n_args, const qn_obj_t *args, qn_map_t *kw) {
    qn_arg_val_t vals[QN_ARRAY_SIZE(codec_args)];
    qn_arg_parse_all(n_args - 1, args + 1, kw, QN_ARRAY_SIZE(codec_args), codec_args, vals);
    codec_t codec = codec_of(vals[0].u_obj);
    errors_t errors = errors_of(vals[1].u_obj);
    size_t len;
    // Reads through the buffer-aware helper because this method's self can be a bytearray as well
    // as bytes.
    const byte *data = qn_obj_str_self_data(args[0], &len);
    return decode_bytes(data, len, codec, errors);
}
static const qn_obj_fun_builtin_var_t bytes_decode_obj = {
    {&qn_type_fun_builtin_var}, QN_FUN_SIG(1, 3, true), {.kw = bytes_decode}};

static qn_obj_t bytes_hex(size_t n_args, const qn_obj_t *args) {
    size_t len;
    const byte *data = qn_obj_str_self_data(args[0], &len);
    size_t sep_len = 0;
    const byte *sep = nullptr;
    if (n_args > 1) {
        if (!qn_obj_is_str(args[1])) {
            qn_raise_TypeError(QN_ERROR_TEXT("sep must be str"));
        }
        sep = (const byte *)qn_obj_str_get_data(args[1], &sep_len);
    }
    vstr_t vstr;
    vstr_init(&vstr, len * 2 + 1);
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < len; i++) {
        // The separator goes between bytes, not after the last one, and may have any length: the
        // bytes 0A FF with ':' give '0a:ff'.
        if (i > 0 && sep != nullptr) {
            vstr_add_strn(&vstr, (const char *)sep, sep_len);
        }
        vstr_add_byte(&vstr, (byte)digits[data[i] >> 4]);
        vstr_add_byte(&vstr, (byte)digits[data[i] & 15]);
    }
    return qn_obj_new_str_from_vstr(&vstr);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(bytes_hex_obj, 1, 2, bytes_hex);

// bytes.fromhex(text): pairs of hex digits, optionally separated by whitespace.
static qn_obj_t bytes_fromhex(qn_obj_t cls, qn_obj_t text) {
    if (!qn_obj_is_str(text)) {
        qn_raise_TypeError(QN_ERROR_TEXT("fromhex() argument must be str"));
    }
    GET_STR_DATA_LEN(text, data, len);
    vstr_t vstr;
    vstr_init(&vstr, len / 2 + 1);
    for (size_t i = 0; i < len;) {
        if (is_space(data[i])) {
            i++;
            continue;
        }
        int hi = -1, lo = -1;
        // Reads one pair of digits. A position beyond the end is read as 0, which is no hex digit,
        // so a text with an odd number of digits fails like one with a wrong character. Setting
        // bit 0x20 folds A to F onto a to f.
        for (int k = 0; k < 2; k++) {
            byte c = i + k < len ? data[i + k] : 0;
            int v = is_digit(c) ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
            (k == 0 ? hi : lo) = v;
        }
        if (hi < 0 || lo < 0) {
            // Points at the first offending character of the pair. In 'a b' the space at position
            // 1 is reported, because whitespace is allowed between pairs but not inside one.
            size_t at = hi < 0 ? i : i + 1;
            vstr_clear(&vstr);
            qn_raise_msg_varg(&qn_type_ValueError,
                              QN_ERROR_TEXT("non-hexadecimal number found in fromhex() arg at position %d"), (int)at);
        }
        vstr_add_byte(&vstr, (byte)(hi * 16 + lo));
        i += 2;
    }
    // As a class method this receives the class it was called on, so bytes.fromhex gives bytes and
    // bytearray.fromhex a bytearray.
    qn_obj_t result = qn_obj_new_str_of_type((const qn_obj_type_t *)QN_OBJ_TO_PTR(cls), (const byte *)vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return result;
}
static QN_DEFINE_CONST_FUN_OBJ_2(bytes_fromhex_fun_obj, bytes_fromhex);
const qn_obj_static_class_method_t qn_obj_bytes_fromhex_obj = {{&qn_type_classmethod}, QN_ROM_PTR(&bytes_fromhex_fun_obj)};

static QN_DEFINE_CONST_FUN_OBJ_2(str_format_map_obj, qn_str_format_map);

// str.__new__(cls, *args): what a subclass's __new__ reaches through super(); a subclass instance gets
// its native part made from the arguments, as str(*args) would make it.
static qn_obj_t str___new__(size_t n_args, const qn_obj_t *args) {
    qn_obj_t cls = args[0];
    // The text is made before the class is examined, so bad conversion arguments are reported
    // ahead of a bad class. The class itself is not passed on as a conversion argument.
    qn_obj_t text = str_make_new(&qn_type_str, n_args - 1, 0, args + 1);
    if (cls == QN_OBJ_FROM_PTR(&qn_type_str)) {
        return text;
    }
    // The user class test comes first because it establishes that cls really is a class before it
    // is cast to a type pointer.
    if (!qn_obj_is_user_class(cls) || !qn_obj_is_subclass_fast((const qn_obj_type_t *)QN_OBJ_TO_PTR(cls), &qn_type_str)) {
        qn_raise_TypeError(QN_ERROR_TEXT("str.__new__(X): X is not a subtype of str"));
    }
    const qn_obj_type_t *native_base;
    // The instance is created first and its native part then filled with the finished text. That
    // part is what str_unwrap later finds when the instance is used as a str operand.
    qn_obj_t self = qn_obj_new_instance((const qn_obj_type_t *)QN_OBJ_TO_PTR(cls), &native_base);
    ((qn_obj_instance_t *)QN_OBJ_TO_PTR(self))->subobj[0] = text;
    return self;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str___new___fun_obj, 1, 4, str___new__);
static const qn_obj_static_class_method_t str___new___obj = {{&qn_type_staticmethod}, QN_ROM_PTR(&str___new___fun_obj)};

static const qn_obj_fun_builtin_var_t str_format_obj = {
    {&qn_type_fun_builtin_var}, QN_FUN_SIG(1, QN_OBJ_FUN_ARGS_MAX, true), {.kw = qn_str_format}};

// ---------------------------------------------------------------------------------------------------
// Member tables and types.

#define STR_SHARED_METHODS                                                                   \
    {QN_ROM_QSTR(QN_QSTR_find), QN_ROM_PTR(&str_find_obj)},                                  \
        {QN_ROM_QSTR(QN_QSTR_rfind), QN_ROM_PTR(&str_rfind_obj)},                            \
        {QN_ROM_QSTR(QN_QSTR_index), QN_ROM_PTR(&str_index_obj)},                            \
        {QN_ROM_QSTR(QN_QSTR_rindex), QN_ROM_PTR(&str_rindex_obj)},                          \
        {QN_ROM_QSTR(QN_QSTR_count), QN_ROM_PTR(&str_count_obj)},                            \
        {QN_ROM_QSTR(QN_QSTR_startswith), QN_ROM_PTR(&str_startswith_obj)},                  \
        {QN_ROM_QSTR(QN_QSTR_endswith), QN_ROM_PTR(&str_endswith_obj)},                      \
        {QN_ROM_QSTR(QN_QSTR_split), QN_ROM_PTR(&str_split_obj)},                            \
        {QN_ROM_QSTR(QN_QSTR_rsplit), QN_ROM_PTR(&str_rsplit_obj)},                          \
        {QN_ROM_QSTR(QN_QSTR_splitlines), QN_ROM_PTR(&str_splitlines_obj)},                  \
        {QN_ROM_QSTR(QN_QSTR_join), QN_ROM_PTR(&str_join_obj)},                              \
        {QN_ROM_QSTR(QN_QSTR_partition), QN_ROM_PTR(&str_partition_obj)},                    \
        {QN_ROM_QSTR(QN_QSTR_rpartition), QN_ROM_PTR(&str_rpartition_obj)},                  \
        {QN_ROM_QSTR(QN_QSTR_strip), QN_ROM_PTR(&str_strip_obj)},                            \
        {QN_ROM_QSTR(QN_QSTR_lstrip), QN_ROM_PTR(&str_lstrip_obj)},                          \
        {QN_ROM_QSTR(QN_QSTR_rstrip), QN_ROM_PTR(&str_rstrip_obj)},                          \
        {QN_ROM_QSTR(QN_QSTR_replace), QN_ROM_PTR(&str_replace_obj)},                        \
        {QN_ROM_QSTR(QN_QSTR_removeprefix), QN_ROM_PTR(&str_removeprefix_obj)},              \
        {QN_ROM_QSTR(QN_QSTR_removesuffix), QN_ROM_PTR(&str_removesuffix_obj)},              \
        {QN_ROM_QSTR(QN_QSTR_upper), QN_ROM_PTR(&str_upper_obj)},                            \
        {QN_ROM_QSTR(QN_QSTR_lower), QN_ROM_PTR(&str_lower_obj)},                            \
        {QN_ROM_QSTR(QN_QSTR_swapcase), QN_ROM_PTR(&str_swapcase_obj)},                      \
        {QN_ROM_QSTR(QN_QSTR_capitalize), QN_ROM_PTR(&str_capitalize_obj)},                  \
        {QN_ROM_QSTR(QN_QSTR_title), QN_ROM_PTR(&str_title_obj)},                            \
        {QN_ROM_QSTR(QN_QSTR_center), QN_ROM_PTR(&str_center_obj)},                          \
        {QN_ROM_QSTR(QN_QSTR_ljust), QN_ROM_PTR(&str_ljust_obj)},                            \
        {QN_ROM_QSTR(QN_QSTR_rjust), QN_ROM_PTR(&str_rjust_obj)},                            \
        {QN_ROM_QSTR(QN_QSTR_zfill), QN_ROM_PTR(&str_zfill_obj)},                            \
        {QN_ROM_QSTR(QN_QSTR_expandtabs), QN_ROM_PTR(&str_expandtabs_obj)},                  \
        {QN_ROM_QSTR(QN_QSTR_isalpha), QN_ROM_PTR(&str_isalpha_obj)},                        \
        {QN_ROM_QSTR(QN_QSTR_isdigit), QN_ROM_PTR(&str_isdigit_obj)},                        \
        {QN_ROM_QSTR(QN_QSTR_isspace), QN_ROM_PTR(&str_isspace_obj)},                        \
        {QN_ROM_QSTR(QN_QSTR_isalnum), QN_ROM_PTR(&str_isalnum_obj)},                        \
        {QN_ROM_QSTR(QN_QSTR_isupper), QN_ROM_PTR(&str_isupper_obj)},                        \
        {QN_ROM_QSTR(QN_QSTR_islower), QN_ROM_PTR(&str_islower_obj)},                        \
        {QN_ROM_QSTR(QN_QSTR_isascii), QN_ROM_PTR(&str_isascii_obj)},                        \
        {QN_ROM_QSTR(QN_QSTR_istitle), QN_ROM_PTR(&str_istitle_obj)}

// isdecimal and isnumeric share the isdigit function, since only the ASCII digits are recognised.
// maketrans and __new__ are stored as static methods, so no instance is put in front of their
// arguments.
static const qn_rom_map_elem_t str_locals_dict_table[] = {
    STR_SHARED_METHODS,
    {QN_ROM_QSTR(QN_QSTR_isdecimal), QN_ROM_PTR(&str_isdigit_obj)},
    {QN_ROM_QSTR(QN_QSTR_isnumeric), QN_ROM_PTR(&str_isdigit_obj)},
    {QN_ROM_QSTR(QN_QSTR_isidentifier), QN_ROM_PTR(&str_isidentifier_obj)},
    {QN_ROM_QSTR(QN_QSTR_isprintable), QN_ROM_PTR(&str_isprintable_obj)},
    {QN_ROM_QSTR(QN_QSTR_casefold), QN_ROM_PTR(&str_casefold_obj)},
    {QN_ROM_QSTR(QN_QSTR_translate), QN_ROM_PTR(&str_translate_obj)},
    {QN_ROM_QSTR(QN_QSTR_maketrans), QN_ROM_PTR(&str_maketrans_obj)},
    {QN_ROM_QSTR(QN_QSTR_encode), QN_ROM_PTR(&str_encode_obj)},
    {QN_ROM_QSTR(QN_QSTR_format), QN_ROM_PTR(&str_format_obj)},
    {QN_ROM_QSTR(QN_QSTR_format_map), QN_ROM_PTR(&str_format_map_obj)},
    {QN_ROM_QSTR(QN_QSTR___new__), QN_ROM_PTR(&str___new___obj)},
};
static QN_DEFINE_CONST_DICT(str_locals_dict, str_locals_dict_table);

// The shared methods work on bytes unchanged because they look at the kind of self when they run.
// The table has decode, hex and fromhex in place of the text-only methods.
static const qn_rom_map_elem_t bytes_locals_dict_table[] = {
    STR_SHARED_METHODS,
    {QN_ROM_QSTR(QN_QSTR_decode), QN_ROM_PTR(&bytes_decode_obj)},
    {QN_ROM_QSTR(QN_QSTR_hex), QN_ROM_PTR(&bytes_hex_obj)},
    {QN_ROM_QSTR(QN_QSTR_fromhex), QN_ROM_PTR(&qn_obj_bytes_fromhex_obj)},
};
QN_DEFINE_CONST_DICT(qn_obj_bytes_locals_dict, bytes_locals_dict_table);

// str and bytes share the operator and buffer functions, which tell the two apart by the object.
// Indexing and iteration differ, because str has to step by characters and bytes by single bytes.
QN_DEFINE_CONST_OBJ_TYPE(qn_type_str, QN_QSTR_str, QN_TYPE_FLAG_JSON, make_new, str_make_new, print, str_print,
                         unary_op, qn_obj_str_unary_op, binary_op, qn_obj_str_binary_op, subscr, qn_obj_str_subscr,
                         iter, qn_obj_str_getiter, buffer, bytes_get_buffer, locals_dict, &str_locals_dict);

QN_DEFINE_CONST_OBJ_TYPE(qn_type_bytes, QN_QSTR_bytes, QN_TYPE_FLAG_NONE, make_new, bytes_make_new, print,
                         bytes_print, unary_op, qn_obj_str_unary_op, binary_op, qn_obj_str_binary_op, subscr,
                         bytes_subscr, iter, qn_obj_generic_subscript_getiter, buffer, bytes_get_buffer, locals_dict,
                         &qn_obj_bytes_locals_dict);
