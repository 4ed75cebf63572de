// The `binascii` module: hex and base64 conversion and CRC-32, with binascii.Error (a ValueError) for
// malformed input. Relies on py/objstr.h for buffers and bytes results.
#include <string.h>
#include "py/argcheck.h"
#include "py/objexcept.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"

// Converts between binary data and its hex or base64 text, and computes CRC-32. Decoders take
// their input through ascii_input, encoders and the CRC through qn_bytes_like_arg; the converters
// build their result in a vstr that becomes the returned bytes object. The encoders size that vstr
// exactly and fill it through a bare pointer, so each length formula must agree with its loops.
// Bad digits or padding raise the Error type defined here, and since raising does not return,
// decoders clear their vstr first. No state is kept between calls.
QN_DEFINE_CONST_OBJ_TYPE_STATIC(binascii_type_Error, QN_QSTR_Error, QN_TYPE_FLAG_NONE, make_new, qn_obj_exception_make_new,
                                print, qn_obj_exception_print, attr, qn_obj_exception_attr, parent, &qn_type_ValueError);

QN_NORETURN static void raise_error(qn_rom_error_text_t msg) {
    qn_raise_msg(&binascii_type_Error, msg);
}

// The bytes of a decoder's input: a buffer, or a str of ASCII characters only.
static const byte *ascii_input(qn_obj_t o, size_t *len) {
    if (qn_obj_is_str(o)) {
        const byte *data = (const byte *)qn_obj_str_get_data(o, len);
        // Testing bytes is enough: in UTF-8 every byte of a non-ASCII character is 0x80 or above.
        for (size_t i = 0; i < *len; i++) {
            if (data[i] >= 0x80) {
                qn_raise_ValueError(QN_ERROR_TEXT("string argument should contain only ASCII characters"));
            }
        }
        return data;
    }
    // A buffer is not checked for ASCII. Its high bytes reach the digit lookups, which return -1:
    // unhexlify then raises, while a2b_base64 skips them.
    return qn_bytes_like_arg(o, len);
}

// ---- hex ----

static const char hex_digits[] = "0123456789abcdef";

// hexlify(data[, sep[, bytes_per_sep]]): sep (one character) goes between groups of bytes_per_sep
// bytes, counted from the right when positive and from the left when negative.
static qn_obj_t binascii_hexlify(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_data, ARG_sep, ARG_bytes_per_sep };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_data, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_sep, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_bytes_per_sep, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
    };
    // Counts positional arguments only, passing 0 for keywords, so that sep and bytes_per_sep can
    // still be given by name.
    qn_arg_check_num(n_args, 0, 1, 3, false);
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args, args, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    size_t data_len;
    const byte *data = qn_bytes_like_arg(vals[ARG_data].u_obj, &data_len);
    qn_obj_t sep_in = vals[ARG_sep].u_obj;
    qn_obj_t group_in = vals[ARG_bytes_per_sep].u_obj;
    char sep = 0;
    if (sep_in != QN_OBJ_NULL && sep_in != qn_const_none) {
        size_t sep_len;
        const byte *s = ascii_input(sep_in, &sep_len);
        if (sep_len != 1) {
            qn_raise_ValueError(QN_ERROR_TEXT("sep must be length 1."));
        }
        sep = (char)s[0];
    }
    qn_int_t group = group_in == QN_OBJ_NULL ? 1 : qn_obj_get_int(group_in);
    size_t abs_group = group < 0 ? (size_t)-group : (size_t)group;
    // Separators stand between groups only: 5 bytes in groups of 2 need (5 - 1) / 2 = 2, for 12
    // characters in all. The tests before the division keep out a zero group size and stop
    // data_len - 1 from wrapping on empty data.
    size_t n_seps = (sep != 0 && abs_group > 0 && data_len > 0) ? (data_len - 1) / abs_group : 0;
    vstr_t out;
    vstr_init_len(&out, data_len * 2 + n_seps);
    char *p = out.buf;
    for (size_t i = 0; i < data_len; i++) {
        if (n_seps > 0 && i > 0) {
            // Position of byte i counted from the end that the groups start at.
            size_t from = group > 0 ? data_len - i : i;
            // For 5 bytes, a group of 2 puts separators before bytes 1 and 3 (sizes 1, 2, 2), and
            // a group of -2 before bytes 2 and 4 (sizes 2, 2, 1).
            if (from % abs_group == 0) {
                *p++ = sep;
            }
        }
        *p++ = hex_digits[data[i] >> 4];
        *p++ = hex_digits[data[i] & 15];
    }
    return qn_obj_new_bytes_from_vstr(&out);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(binascii_hexlify_obj, 1, binascii_hexlify);

static int hex_value(byte c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // Folds upper case onto lower, 0x41 to 0x61. Only the letters A-F and a-f can land in the
    // range tested next.
    c |= 0x20;
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

static qn_obj_t binascii_unhexlify(qn_obj_t data_in) {
    size_t len;
    const byte *data = ascii_input(data_in, &len);
    // Checked before anything is allocated; an even length also keeps data[i + 1] in bounds in the
    // loop.
    if (len % 2 != 0) {
        raise_error(QN_ERROR_TEXT("Odd-length string"));
    }
    vstr_t out;
    vstr_init_len(&out, len / 2);
    for (size_t i = 0; i < len; i += 2) {
        int hi = hex_value(data[i]);
        int lo = hex_value(data[i + 1]);
        if (hi < 0 || lo < 0) {
            vstr_clear(&out);
            raise_error(QN_ERROR_TEXT("Non-hexadecimal digit found"));
        }
        out.buf[i / 2] = (char)(hi << 4 | lo);
    }
    return qn_obj_new_bytes_from_vstr(&out);
}
static QN_DEFINE_CONST_FUN_OBJ_1(binascii_unhexlify_obj, binascii_unhexlify);

// ---- base64 ----

static const char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives a character's index in base64_alphabet without searching it, so the offsets 26, 52, 62 and
// 63 must follow that table's order.
static int base64_value(byte c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// Characters outside the alphabet are skipped; enough padding after two or three characters of a
// group ends the data.
static qn_obj_t binascii_a2b_base64(qn_obj_t data_in) {
    size_t len;
    const byte *data = ascii_input(data_in, &len);
    vstr_t out;
    // A capacity, not a length: 7 characters reserve 6 bytes and yield at most 5. Skipped
    // characters only lower the need.
    vstr_init(&out, len / 4 * 3 + 3);
    size_t quad_pos = 0, pads = 0, data_chars = 0;
    uint32_t acc = 0;
    for (size_t i = 0; i < len; i++) {
        if (data[i] == '=') {
            // pads grows only once the group has two characters, so an earlier '=' is ignored. In
            // "QQ==" the sum reaches 3, then 4, and whatever follows is not read.
            if (quad_pos >= 2 && quad_pos + ++pads >= 4) {
                break;
            }
            continue;
        }
        int v = base64_value(data[i]);
        if (v < 0) {
            continue;
        }
        // A data character cancels padding that was not completed: "QQ=QQ" decodes like "QQQQ".
        pads = 0;
        data_chars++;
        acc = (acc << 6) | (uint32_t)v;
        // Four 6-bit values make 24 bits, or three bytes: "TWFu" is 19, 22, 5, 46, giving
        // 0x4d616e, "Man".
        if (++quad_pos == 4) {
            vstr_add_byte(&out, (byte)(acc >> 16));
            vstr_add_byte(&out, (byte)(acc >> 8));
            vstr_add_byte(&out, (byte)acc);
            quad_pos = 0;
            acc = 0;
        }
    }
    // A lone last character carries 6 bits, too few for a byte, so no padding could complete it.
    if (quad_pos == 1) {
        vstr_clear(&out);
        qn_raise_msg_varg(&binascii_type_Error,
                          QN_ERROR_TEXT("Invalid base64-encoded string: number of data characters (%d) cannot be 1 more than a multiple of 4"),
                          (int)data_chars);
    }
    if (quad_pos != 0) {
        // Two or three characters with their padding: one or two more bytes.
        if (quad_pos + pads < 4) {
            vstr_clear(&out);
            raise_error(QN_ERROR_TEXT("Incorrect padding"));
        }
        // Moves the leftover bits to where a full group would have them: two characters shift by
        // 12, three by 6. "QQ" holds 0x410, which becomes 0x410000 and yields 0x41. The low bits
        // that fill no byte are dropped unchecked.
        acc <<= 6 * (4 - quad_pos);
        vstr_add_byte(&out, (byte)(acc >> 16));
        if (quad_pos == 3) {
            vstr_add_byte(&out, (byte)(acc >> 8));
        }
    }
    return qn_obj_new_bytes_from_vstr(&out);
}
static QN_DEFINE_CONST_FUN_OBJ_1(binascii_a2b_base64_obj, binascii_a2b_base64);

static qn_obj_t binascii_b2a_base64(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_data, ARG_newline };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_data, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_newline, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = true}},
    };
    qn_arg_check_num(n_args, 0, 1, 1, false);
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args, args, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    bool newline = vals[ARG_newline].u_bool;
    size_t data_len;
    const byte *data = qn_bytes_like_arg(vals[ARG_data].u_obj, &data_len);
    vstr_t out;
    // Rounds up to whole groups of three: 4 bytes take (4 + 2) / 3 * 4 = 8 characters, or 9 with
    // the newline.
    vstr_init_len(&out, (data_len + 2) / 3 * 4 + (newline ? 1 : 0));
    char *p = out.buf;
    size_t i = 0;
    // Written as i + 3 because data_len - 3 would wrap around for inputs shorter than three bytes.
    for (; i + 3 <= data_len; i += 3) {
        uint32_t v = (uint32_t)data[i] << 16 | (uint32_t)data[i + 1] << 8 | data[i + 2];
        *p++ = base64_alphabet[v >> 18];
        *p++ = base64_alphabet[(v >> 12) & 63];
        *p++ = base64_alphabet[(v >> 6) & 63];
        *p++ = base64_alphabet[v & 63];
    }
    // One or two bytes remain, and absent ones count as zero bits. The single byte 0x41 becomes
    // "QQ=="; two bytes give three characters and one '='.
    if (i < data_len) {
        uint32_t v = (uint32_t)data[i] << 16 | (i + 1 < data_len ? (uint32_t)data[i + 1] << 8 : 0);
        *p++ = base64_alphabet[v >> 18];
        *p++ = base64_alphabet[(v >> 12) & 63];
        *p++ = i + 1 < data_len ? base64_alphabet[(v >> 6) & 63] : '=';
        *p++ = '=';
    }
    if (newline) {
        *p++ = '\n';
    }
    return qn_obj_new_bytes_from_vstr(&out);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(binascii_b2a_base64_obj, 1, binascii_b2a_base64);

// ---- CRC-32 (the zlib polynomial, reflected), four bits per step from a 16-entry table ----

static const uint32_t crc32_nibble_table[16] = {
    0x00000000, 0x1db71064, 0x3b6e20c8, 0x26d930ac, 0x76dc4190, 0x6b6b51f4, 0x4db26158, 0x5005713c,
    0xedb88320, 0xf00f9344, 0xd6d6a3e8, 0xcb61b38c, 0x9b64c2b0, 0x86d3d2d4, 0xa00ae278, 0xbdbdf21c,
};

static qn_obj_t binascii_crc32(size_t n_args, const qn_obj_t *args) {
    size_t data_len;
    const byte *data = qn_bytes_like_arg(args[0], &data_len);
    uint32_t crc = n_args > 1 ? (uint32_t)qn_obj_get_int_truncated(args[1]) : 0;
    // Undoes the inversion at the end of an earlier call, so passing that result as the second
    // argument continues it: crc32(b, crc32(a)) equals crc32(a + b). Without one, the register
    // starts as all ones.
    crc = ~crc;
    for (size_t i = 0; i < data_len; i++) {
        crc ^= data[i];
        // The low four bits choose the table entry as they are shifted out; the second step does
        // the same for the byte's high half.
        crc = (crc >> 4) ^ crc32_nibble_table[crc & 15];
        crc = (crc >> 4) ^ crc32_nibble_table[crc & 15];
    }
    // Built as unsigned, so a checksum with its top bit set stays positive.
    return qn_obj_new_int_from_uint(~crc);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(binascii_crc32_obj, 1, 2, binascii_crc32);

// hexlify and b2a_hex share one function object, as do unhexlify and a2b_hex, so a change to
// either function shows under both names.
static const qn_rom_map_elem_t binascii_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_binascii)},
    {QN_ROM_QSTR(QN_QSTR_Error), QN_ROM_PTR(&binascii_type_Error)},
    {QN_ROM_QSTR(QN_QSTR_hexlify), QN_ROM_PTR(&binascii_hexlify_obj)},
    {QN_ROM_QSTR(QN_QSTR_b2a_hex), QN_ROM_PTR(&binascii_hexlify_obj)},
    {QN_ROM_QSTR(QN_QSTR_unhexlify), QN_ROM_PTR(&binascii_unhexlify_obj)},
    {QN_ROM_QSTR(QN_QSTR_a2b_hex), QN_ROM_PTR(&binascii_unhexlify_obj)},
    {QN_ROM_QSTR(QN_QSTR_a2b_base64), QN_ROM_PTR(&binascii_a2b_base64_obj)},
    {QN_ROM_QSTR(QN_QSTR_b2a_base64), QN_ROM_PTR(&binascii_b2a_base64_obj)},
    {QN_ROM_QSTR(QN_QSTR_crc32), QN_ROM_PTR(&binascii_crc32_obj)},
};
QN_DEFINE_MODULE(qn_module_binascii, binascii_module_globals_table);
