// The `builtins` module: the built-in functions, types, constants and exception classes that every
// name lookup falls back to. Relies on py/runtime.h, the containers and the module objects.
#include <math.h>
#include <string.h>
#include "py/qnhost.h"
#include "py/builtinevex.h"
#include "py/map.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objiterators.h"
#include "py/objlist.h"
#include "py/objmemoryview.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/vstr.h"

// ---------------------------------------------------------------------------------------------------
// Printing to a Python object with a write method (print's file=, sys.print_exception).

static void object_print_strn(void *data, const char *str, size_t len) {
    // The array holds a prepared call: qn_load_method fills the first two slots with the method
    // and its self, and the text goes in the third as the one positional argument that the count 1
    // below announces.
    qn_obj_t dest[3];
    qn_load_method((qn_obj_t)data, QN_QSTR_write, dest);
    dest[2] = qn_obj_new_str(str, len);
    qn_call_method_n_kw(1, 0, dest);
}

// The object itself is carried in data, and object_print_strn casts it back. The write method is
// not looked up here but again for each piece of text, so an object without one is not noticed
// until something is printed.
void qn_print_init_for_object(qn_print_t *print, qn_obj_t file) {
    print->data = (void *)file;
    print->print_strn = object_print_strn;
}

// ---------------------------------------------------------------------------------------------------
// Functions of one object.

static qn_obj_t builtin___repl_print__(qn_obj_t o) {
    // None prints nothing and also leaves the name _ as it was, so the last useful result survives
    // statements such as a plain function call.
    if (o != qn_const_none) {
        qn_obj_print_helper(&qn_plat_print, o, PRINT_REPR);
        qn_print_str(&qn_plat_print, "\n");
        // The store comes after the printing, so if the repr raises, _ keeps its previous value.
        qn_store_attr(QN_OBJ_FROM_PTR(&qn_module_builtins), QN_QSTR__, o);
    }
    return qn_const_none;
}
QN_DEFINE_CONST_FUN_OBJ_1(qn_builtin___repl_print___obj, builtin___repl_print__);

static qn_obj_t builtin_abs(qn_obj_t o) {
    return qn_unary_op(QN_UNARY_OP_ABS, o);
}
static QN_DEFINE_CONST_FUN_OBJ_1(builtin_abs_obj, builtin_abs);

static qn_obj_t builtin_hash(qn_obj_t o) {
    return qn_unary_op(QN_UNARY_OP_HASH, o);
}
static QN_DEFINE_CONST_FUN_OBJ_1(builtin_hash_obj, builtin_hash);

// all() stops at the first false item, any() at the first true one.
static qn_obj_t all_any(qn_obj_t iterable, bool want) {
    // The iterator's buffer is on this stack frame, so iter must not be used after the function
    // returns.
    qn_obj_iter_buf_t iter_buf;
    qn_obj_t iter = qn_getiter(iterable, &iter_buf);
    qn_obj_t item;
    while ((item = qn_iternext(iter)) != QN_OBJ_NULL) {
        // want is the truth value that settles the answer early: builtin_all passes false and
        // builtin_any passes true. Items after the deciding one are not fetched.
        if (qn_obj_is_true(item) == want) {
            return qn_obj_new_bool(want);
        }
    }
    // Reached when no item decided the matter, which includes an empty iterable: all([]) gives
    // True and any([]) gives False.
    return qn_obj_new_bool(!want);
}

static qn_obj_t builtin_all(qn_obj_t iterable) {
    return all_any(iterable, false);
}
static QN_DEFINE_CONST_FUN_OBJ_1(builtin_all_obj, builtin_all);

static qn_obj_t builtin_any(qn_obj_t iterable) {
    return all_any(iterable, true);
}
static QN_DEFINE_CONST_FUN_OBJ_1(builtin_any_obj, builtin_any);

static qn_obj_t builtin_callable(qn_obj_t o) {
    return qn_obj_new_bool(qn_obj_is_callable(o));
}
static QN_DEFINE_CONST_FUN_OBJ_1(builtin_callable_obj, builtin_callable);

static qn_obj_t builtin_id(qn_obj_t o) {
    return qn_obj_id(o);
}
static QN_DEFINE_CONST_FUN_OBJ_1(builtin_id_obj, builtin_id);

static qn_obj_t builtin_len(qn_obj_t o) {
    return qn_obj_len(o);
}
static QN_DEFINE_CONST_FUN_OBJ_1(builtin_len_obj, builtin_len);

static qn_obj_t builtin_iter(size_t n_args, const qn_obj_t *args) {
    // With two arguments, args[0] is the callable and args[1] the sentinel that ends the
    // iteration.
    if (n_args == 2) {
        return qn_obj_new_callable_iter(args[0], args[1]);
    }
    // No stack buffer is offered here, unlike in all_any, because the iterator is handed to the
    // caller and must outlive this frame.
    return qn_getiter(args[0], nullptr);
}
// The bounds 1 and 2 belong to the function object, so the body only has to tell the two-argument
// form from the one-argument form.
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_iter_obj, 1, 2, builtin_iter);

// next(iterator[, default]): the default (beyond the board's one-argument form) is what Python code
// written for CPython expects; without it the end raises StopIteration with the iterator's value.
static qn_obj_t builtin_next(size_t n_args, const qn_obj_t *args) {
    if (n_args == 2) {
        // Here the end must come back as QN_OBJ_NULL so that it can be swapped for the default,
        // hence qn_iternext and not the variant that may raise.
        qn_obj_t item = qn_iternext(args[0]);
        return item == QN_OBJ_NULL ? args[1] : item;
    }
    qn_obj_t item = qn_iternext_allow_raise(args[0]);
    if (item == QN_OBJ_NULL) {
        // The iterator's final value is left in the thread state, so it is read directly after the
        // iterator ends, before other Python code can run and replace it.
        qn_raise_StopIteration(qn_state_ctx.thread.stop_iteration_arg);
    }
    return item;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_next_obj, 1, 2, builtin_next);

static qn_obj_t builtin_repr(qn_obj_t o) {
    vstr_t vstr;
    qn_print_t print;
    // This ties print to vstr, so whatever qn_obj_print_helper emits collects in vstr.buf. The 16
    // is just a starting size.
    vstr_init_print(&vstr, 16, &print);
    qn_obj_print_helper(&print, o, PRINT_REPR);
    // The string has to be made before vstr_clear gives up the buffer that the text sits in.
    qn_obj_t result = qn_obj_new_str(vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return result;
}
QN_DEFINE_CONST_FUN_OBJ_1(qn_builtin_repr_obj, builtin_repr);

// repr() with every character beyond ASCII written as \xhh, \uhhhh or \Uhhhhhhhh.
static qn_obj_t builtin_ascii(qn_obj_t o) {
    vstr_t text;
    qn_print_t print;
    vstr_init_print(&text, 16, &print);
    qn_obj_print_helper(&print, o, PRINT_REPR);
    vstr_t out;
    qn_print_t out_print;
    // A repr that is pure ASCII is copied byte for byte, so this size suits it. Escapes can make
    // the result longer than the source: a two-byte é becomes the four characters \xe9, and out
    // then has to grow.
    vstr_init_print(&out, text.len + 1, &out_print);
    const byte *p = (const byte *)text.buf, *end = p + text.len;
    while (p < end) {
        // The byte length is taken along with the code point because p must advance by whole
        // characters; stepping by one would land inside a multi-byte sequence.
        size_t n = qn_utf8_char_bytes(p, end);
        uint32_t c = qn_utf8_get_char(p, end);
        if (c < 0x80) {
            vstr_add_byte(&out, (byte)c);
        } else {
            qn_printf(&out_print, c < 0x100 ? "\\x%02x" : c < 0x10000 ? "\\u%04x" : "\\U%08x", (unsigned)c);
        }
        p += n;
    }
    vstr_clear(&text);
    // The string is built from out itself, so out is not cleared here, whereas text was only a
    // source and is released above.
    return qn_obj_new_str_from_vstr(&out);
}
static QN_DEFINE_CONST_FUN_OBJ_1(builtin_ascii_obj, builtin_ascii);

// ---------------------------------------------------------------------------------------------------
// Integer texts: bin, oct, hex.

static qn_obj_t int_text(qn_obj_t x_in, unsigned base, char prefix) {
    // Any object with an integer form is accepted. QN_OBJ_NULL means there is none, and the error
    // then names the type of the original argument, x_in.
    qn_obj_t x = qn_obj_index_maybe(x_in);
    if (x == QN_OBJ_NULL) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("can't convert %s to int"), qn_obj_get_type_str(x_in));
    }
    if (!qn_obj_is_small_int(x)) {
        // A big integer: the int type's formatter, into a stack buffer when the text fits.
        static const char prefixes[][3] = {"0b", "0o", "0x"};
        // The callers pass 2, 8 or 16 as the base, so the last case stands for 16. This table
        // repeats the letter that the prefix argument carries for small integers, and the two must
        // agree.
        const char *prefix_text = prefixes[base == 2 ? 0 : base == 8 ? 1 : 2];
        char stack_buf[48];
        char *buf = stack_buf;
        size_t buf_size = sizeof(stack_buf);
        size_t fmt_size;
        char *text = qn_obj_int_formatted(&buf, &buf_size, &fmt_size, x, base, prefix_text, 'a', 0);
        qn_obj_t result = qn_obj_new_str(text, fmt_size);
        // The formatter replaces buf and buf_size when the text does not fit the stack buffer.
        // Such a heap buffer belongs to this function, and it is freed after the text has gone
        // into the string object.
        if (buf != stack_buf) {
            m_del(char, buf, buf_size);
        }
        return result;
    }
    qn_int_t v = qn_obj_get_int(x);
    // Sign, "0" and the prefix letter, then at most 31 binary digits.
    char buf[3 + 32];
    // The text is built backwards from the end of the buffer, since division yields the lowest
    // digit first; no reversal is needed and p ends up at the first character.
    char *end = buf + sizeof(buf);
    char *p = end;
    // The negation is done in unsigned arithmetic, where it is defined for all values; negating
    // the most negative signed value directly would overflow.
    qn_uint_t mag = v < 0 ? (qn_uint_t)0 - (qn_uint_t)v : (qn_uint_t)v;
    // The loop body runs at least once, so zero still gets a digit: bin(0) is 0b0. For hex(-255),
    // mag 255 stores f and f, then come x, 0 and the minus sign, which reads forwards as -0xff.
    do {
        unsigned d = (unsigned)(mag % base);
        *--p = (char)(d < 10 ? '0' + d : 'a' + d - 10);
        mag /= base;
    } while (mag != 0);
    *--p = prefix;
    *--p = '0';
    // The sign is stored last because the buffer fills from right to left, which puts it in front
    // of the prefix.
    if (v < 0) {
        *--p = '-';
    }
    return qn_obj_new_str(p, (size_t)(end - p));
}

static qn_obj_t builtin_bin(qn_obj_t x) {
    return int_text(x, 2, 'b');
}
static QN_DEFINE_CONST_FUN_OBJ_1(builtin_bin_obj, builtin_bin);

static qn_obj_t builtin_oct(qn_obj_t x) {
    return int_text(x, 8, 'o');
}
static QN_DEFINE_CONST_FUN_OBJ_1(builtin_oct_obj, builtin_oct);

static qn_obj_t builtin_hex(qn_obj_t x) {
    return int_text(x, 16, 'x');
}
static QN_DEFINE_CONST_FUN_OBJ_1(builtin_hex_obj, builtin_hex);

// ---------------------------------------------------------------------------------------------------
// Characters.

static qn_obj_t builtin_chr(qn_obj_t o) {
    qn_int_t c = qn_obj_get_int(o);
    // Values past U+10FFFF are refused before encoding, so the last branch below needs no more
    // than four bytes and buf cannot overrun.
    if (c < 0 || c > 0x10ffff) {
        qn_raise_ValueError(QN_ERROR_TEXT("char not in range(0x110000)"));
    }
    char buf[4];
    size_t len;
    if (c < 0x80) {
        buf[0] = (char)c;
        len = 1;
    } else if (c < 0x800) {
        // Two bytes carry 5 + 6 bits. For 0xe9, the top part 3 gives 0xc3 and the low part 0x29
        // gives 0xa9.
        buf[0] = (char)(0xc0 | (c >> 6));
        buf[1] = (char)(0x80 | (c & 0x3f));
        len = 2;
    } else if (c < 0x10000) {
        // Three bytes carry 4 + 6 + 6 bits, so 0x20ac becomes e2 82 ac.
        buf[0] = (char)(0xe0 | (c >> 12));
        buf[1] = (char)(0x80 | ((c >> 6) & 0x3f));
        buf[2] = (char)(0x80 | (c & 0x3f));
        len = 3;
    } else {
        // Four bytes carry 3 + 6 + 6 + 6 bits, so 0x1f600 becomes f0 9f 98 80.
        buf[0] = (char)(0xf0 | (c >> 18));
        buf[1] = (char)(0x80 | ((c >> 12) & 0x3f));
        buf[2] = (char)(0x80 | ((c >> 6) & 0x3f));
        buf[3] = (char)(0x80 | (c & 0x3f));
        len = 4;
    }
    // The character is interned, so asking for the same code point again yields the same string
    // object. buf is not terminated, which is why the length is passed along.
    return QN_OBJ_NEW_QSTR(qstr_from_strn(buf, len));
}
static QN_DEFINE_CONST_FUN_OBJ_1(builtin_chr_obj, builtin_chr);

// The code point of the UTF-8 character at s (len bytes, one character).
static qn_int_t utf8_decode_one(const byte *s, size_t len) {
    // A single byte is the code point itself. It needs its own branch because the mask below would
    // be 0x3f for len 1 and would lose bit 6, turning A (0x41) into 1.
    if (len == 1) {
        return s[0];
    }
    // The shift leaves just the payload bits of the lead byte: 0x1f for two bytes, 0x0f for three
    // and 0x07 for four. For c3 a9 this gives 3, and the loop then makes 3 << 6 | 0x29 = 0xe9.
    qn_int_t c = s[0] & (0x7f >> len);
    for (size_t i = 1; i < len; i++) {
        c = (c << 6) | (s[i] & 0x3f);
    }
    return c;
}

static qn_obj_t builtin_ord(qn_obj_t o) {
    size_t len;
    if (qn_obj_is_str(o)) {
        const byte *s = (const byte *)qn_obj_str_get_data(o, &len);
        size_t n_chars = qn_utf8_charlen(s, len);
        // One character in total means that all len bytes belong to it, which is what
        // utf8_decode_one requires of its arguments.
        if (n_chars == 1) {
            return QN_OBJ_NEW_SMALL_INT(utf8_decode_one(s, len));
        }
        // The byte length is replaced by the character count so that the shared error below speaks
        // of characters: for éé it reports 2 and not 4.
        len = n_chars;
    } else {
        qn_buffer_info_t info;
        // Anything that is not a str must offer a readable buffer, as bytes and bytearray do. Here
        // the unit is a byte, and its value is returned without any decoding.
        if (!qn_get_buffer(o, &info, QN_BUF_READ)) {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("ord() expected a character, but %s found"),
                              qn_obj_get_type_str(o));
        }
        if (info.len == 1) {
            return QN_OBJ_NEW_SMALL_INT(((const byte *)info.buf)[0]);
        }
        len = info.len;
    }
    // Both branches arrive here with len set to the wrong length, which may be 0 for an empty
    // argument. The raise does not return, so the function needs no result after it.
    qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("ord() expected a character, but string of length %d found"),
                      (int)len);
}
static QN_DEFINE_CONST_FUN_OBJ_1(builtin_ord_obj, builtin_ord);

// ---------------------------------------------------------------------------------------------------
// Attributes.

static qstr attr_name(qn_obj_t name) {
    if (!qn_obj_is_str(name)) {
        qn_raise_TypeError(QN_ERROR_TEXT("attribute name must be a string"));
    }
    // Attribute lookups work on interned names, so a string built at run time is turned into its
    // qstr here.
    return qn_obj_str_get_qstr(name);
}

static qn_obj_t builtin_getattr(size_t n_args, const qn_obj_t *args) {
    qstr attr = attr_name(args[1]);
    // Without a default the plain lookup is used, and a missing attribute raises from there.
    if (n_args == 2) {
        return qn_load_attr(args[0], attr);
    }
    qn_obj_t dest[2];
    // The protected lookup reports a missing attribute as QN_OBJ_NULL in dest[0]. In that case the
    // caller's default is returned, even if it is None.
    qn_load_method_protected(args[0], attr, dest, false);
    if (dest[0] == QN_OBJ_NULL) {
        return args[2];
    }
    // A filled dest[1] means the lookup found a method and its self separately. They are joined
    // into one bound method, because getattr must return a single object that can be called later.
    return dest[1] == QN_OBJ_NULL ? dest[0] : qn_obj_new_bound_meth(dest[0], dest[1]);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_getattr_obj, 2, 3, builtin_getattr);

static qn_obj_t builtin_setattr(qn_obj_t o, qn_obj_t name, qn_obj_t value) {
    qn_store_attr(o, attr_name(name), value);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_3(builtin_setattr_obj, builtin_setattr);

static qn_obj_t builtin_delattr(qn_obj_t o, qn_obj_t name) {
    // Storing QN_OBJ_NULL is the request to delete, so deletion shares the path of
    // builtin_setattr.
    qn_store_attr(o, attr_name(name), QN_OBJ_NULL);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(builtin_delattr_obj, builtin_delattr);

static qn_obj_t builtin_hasattr(qn_obj_t o, qn_obj_t name) {
    qn_obj_t dest[2];
    // This is the same lookup as in builtin_getattr with a default. The attribute really is
    // fetched, so code behind it, such as a property getter, may run.
    qn_load_method_protected(o, attr_name(name), dest, false);
    return qn_obj_new_bool(dest[0] != QN_OBJ_NULL);
}
static QN_DEFINE_CONST_FUN_OBJ_2(builtin_hasattr_obj, builtin_hasattr);

static qn_obj_t builtin_dir(size_t n_args, const qn_obj_t *args) {
    qn_obj_t list = qn_obj_new_list(0, nullptr);
    if (n_args == 0) {
        // With no argument, the names come from the current local namespace, the same dictionary
        // that builtin_locals returns.
        const qn_map_t *locals = &qn_state_ctx.thread.dict_locals->map;
        // A map's entries can be scattered over its allocated slots, so all of them are visited
        // and the unfilled ones skipped.
        for (size_t i = 0; i < locals->alloc; i++) {
            if (qn_map_slot_is_filled(locals, i)) {
                qn_obj_list_append(list, locals->table[i].key);
            }
        }
        return list;
    }
    qn_obj_t dest[2];
    qn_load_method_maybe(args[0], QN_QSTR___dir__, dest);
    // Both slots must be filled: the call below passes no arguments of its own, so __dir__ has to
    // come with a self. Otherwise the scan over names takes over.
    if (dest[0] != QN_OBJ_NULL && dest[1] != QN_OBJ_NULL) {
        return qn_call_method_n_kw(0, 0, dest);
    }
    // Every interned name that the object answers to; a lookup that raises means "absent".
    const qstr_pool_t *pool = qn_state_ctx.vm.last_pool;
    // The last pool knows how many names the earlier pools hold, so the sum is the number of all
    // interned names. It is taken once, which keeps names interned during the scan from extending
    // the loop.
    size_t n_qstrs = pool->total_prev_len + pool->len;
    // The scan begins at __dir__, so names with lower numbers are not tried. Each step is a real
    // attribute lookup, which makes the cost grow with the number of interned names and not with
    // the size of the object.
    for (size_t q = QN_QSTR___dir__; q < n_qstrs; q++) {
        qn_load_method_protected(args[0], (qstr)q, dest, true);
        // A name that resolves to a slot wrapper is left out of the list even though the object
        // answers to it.
        if (dest[0] != QN_OBJ_NULL && !qn_obj_is_type(dest[0], &qn_type_slot_wrapper)) {
            qn_obj_list_append(list, QN_OBJ_NEW_QSTR(q));
        }
    }
    return list;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_dir_obj, 0, 1, builtin_dir);

// ---------------------------------------------------------------------------------------------------
// Namespaces.

static qn_obj_t builtin_globals(void) {
    // This is the live dictionary and not a copy, so changes made through the result change the
    // running code's globals.
    return QN_OBJ_FROM_PTR(qn_state_ctx.thread.dict_globals);
}
static QN_DEFINE_CONST_FUN_OBJ_0(builtin_globals_obj, builtin_globals);

static qn_obj_t builtin_locals(void) {
    return QN_OBJ_FROM_PTR(qn_state_ctx.thread.dict_locals);
}
static QN_DEFINE_CONST_FUN_OBJ_0(builtin_locals_obj, builtin_locals);

// ---------------------------------------------------------------------------------------------------
// Arithmetic and formatting.

static qn_obj_t builtin_format(size_t n_args, const qn_obj_t *args) {
    size_t spec_len = 0;
    const char *spec = "";
    if (n_args > 1) {
        if (!qn_obj_is_str(args[1])) {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("format() argument 2 must be str, not %s"),
                              qn_obj_get_type_str(args[1]));
        }
        // The format spec travels as a pointer and a length; spec_len stays 0 when no second
        // argument was given.
        spec = qn_obj_str_get_data(args[1], &spec_len);
    }
    return qn_obj_format_value(args[0], spec, spec_len);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_format_obj, 1, 2, builtin_format);

static qn_obj_t builtin_divmod(qn_obj_t a, qn_obj_t b) {
    return qn_binary_op(QN_BINARY_OP_DIVMOD, a, b);
}
static QN_DEFINE_CONST_FUN_OBJ_2(builtin_divmod_obj, builtin_divmod);

static qn_obj_t builtin_pow(size_t n_args, const qn_obj_t *args) {
    if (n_args == 3) {
        return qn_obj_int_pow3(args[0], args[1], args[2]);  // modular power: integers only
    }
    return qn_binary_op(QN_BINARY_OP_POWER, args[0], args[1]);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_pow_obj, 2, 3, builtin_pow);

// An integer rounded to a multiple of 10**digits (digits > 0), ties to the even quotient.
static qn_obj_t round_int(qn_obj_t x, qn_int_t digits) {
    // digits is the negated argument of round(), and must be above 0. With 0, mult would be 1 and
    // half 0, so every remainder would count as a tie and an odd number such as 7 would become 8.
    // builtin_round keeps this by returning early for digits >= 0.
    if (qn_obj_is_small_int(x) && digits >= 10) {
        return QN_OBJ_NEW_SMALL_INT(0);  // 10**10 is more than twice any small integer
    }
    // From here on the arithmetic goes through qn_binary_op on objects, so it also works when x or
    // the power of ten is a big integer.
    qn_obj_t mult = qn_binary_op(QN_BINARY_OP_POWER, QN_OBJ_NEW_SMALL_INT(10), QN_OBJ_NEW_SMALL_INT(digits));
    // A positive power of ten is even, so this half is exact and a tie can be recognised by
    // equality.
    qn_obj_t half = qn_binary_op(QN_BINARY_OP_FLOOR_DIVIDE, mult, QN_OBJ_NEW_SMALL_INT(2));
    qn_obj_t *qr;
    qn_obj_get_array_fixed_n(qn_binary_op(QN_BINARY_OP_DIVMOD, x, mult), 2, &qr);
    qn_obj_t quotient = qr[0];
    qn_obj_t rest = qr[1];  // 0 <= rest < mult: floor division
    bool up;
    // Worked through for two digits: 1250 splits into 12 and 50, a tie with an even quotient, so
    // it gives 1200; 1350 splits into 13 and 50 and goes up to 1400. Floor division makes -1250
    // into -13 and 50, and the odd -13 goes up to -12, giving -1200.
    if (qn_obj_is_true(qn_binary_op(QN_BINARY_OP_MORE, rest, half))) {
        up = true;
    } else if (qn_obj_is_true(qn_binary_op(QN_BINARY_OP_LESS, rest, half))) {
        up = false;
    } else {
        up = qn_obj_is_true(qn_binary_op(QN_BINARY_OP_AND, quotient, QN_OBJ_NEW_SMALL_INT(1)));
    }
    if (up) {
        quotient = qn_binary_op(QN_BINARY_OP_ADD, quotient, QN_OBJ_NEW_SMALL_INT(1));
    }
    return qn_binary_op(QN_BINARY_OP_MULTIPLY, quotient, mult);
}

static qn_obj_t float_to_int(double f) {
    // NaN is tested first because its comparisons are all false, so it would slip through the
    // range test below and reach the cast.
    if (isnan(f)) {
        qn_raise_ValueError(QN_ERROR_TEXT("can't convert NaN to int"));
    }
    // The limits are 2**63 and -2**63. The upper one is excluded and the lower one allowed,
    // matching the range of long long; casting a value outside it is undefined in C++. Large
    // finite floats therefore raise OverflowError too.
    if (isinf(f) || f >= 9.2233720368547758e18 || f < -9.2233720368547758e18) {
        qn_raise_msg(&qn_type_OverflowError, QN_ERROR_TEXT("can't convert inf to int"));
    }
    return qn_obj_new_int_from_ll((long long)f);
}

static qn_obj_t builtin_round(size_t n_args, const qn_obj_t *args) {
    qn_obj_t x = args[0];
    // An explicit None counts as no digits at all, so round(2.5, None) returns an integer just as
    // round(2.5) does.
    bool have_digits = n_args == 2 && args[1] != qn_const_none;
    if (qn_obj_is_integer(x)) {
        if (qn_obj_is_bool(x)) {
            // A bool passes the integer test but must not come back as a bool: round(True) gives
            // 1.
            x = QN_OBJ_NEW_SMALL_INT(x == qn_const_true);
        }
        qn_int_t digits = have_digits ? qn_obj_get_int(args[1]) : 0;
        // An integer has no fractional digits, so zero or more digits leave it unchanged;
        // round(1250, -2) goes on to round_int with 2.
        return digits >= 0 ? x : round_int(x, -digits);
    }
    if (!qn_obj_is_float(x)) {
        // Other numbers (and classes with __round__) are not supported natively.
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("can't convert %s to float"), qn_obj_get_type_str(x));
    }
    double f = qn_obj_float_get(x);
    if (!have_digits) {
        // For example 2.5 becomes 2 and 3.5 becomes 4.
        return float_to_int(nearbyint(f));  // the default rounding mode: ties to even
    }
    // The digits are converted before the test for NaN and infinity, so an argument of the wrong
    // type raises for these values too.
    qn_int_t digits = qn_obj_get_int(args[1]);
    if (!isfinite(f)) {
        return x;  // NaN and the infinities round to themselves
    }
    double mult = pow(10.0, (double)digits);
    // With very negative digits, such as -400, the power underflows to zero. The result is then a
    // zero with the sign of f; going on would divide zero by zero and give NaN.
    if (mult == 0.0) {
        return qn_obj_new_float((qn_float_t)copysign(0.0, f));
    }
    double scaled = f * mult;
    // This catches overflow, as for 1e300 with 10 digits. It also catches zero times an infinite
    // mult, which is NaN, so round(0.0, 400) returns its argument.
    if (!isfinite(scaled)) {
        return x;  // more digits than a float holds: nothing to round
    }
    // For 1.25 and one digit, scaled is 12.5, the tie goes to the even 12, and the result is 1.2.
    return qn_obj_new_float((qn_float_t)(nearbyint(scaled) / mult));
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_round_obj, 1, 2, builtin_round);

static qn_obj_t builtin_sum(size_t n_args, const qn_obj_t *args) {
    // The start value is also the result for an empty iterable: 0 if none was given.
    qn_obj_t total = n_args == 2 ? args[1] : QN_OBJ_NEW_SMALL_INT(0);
    qn_obj_iter_buf_t iter_buf;
    qn_obj_t iter = qn_getiter(args[0], &iter_buf);
    qn_obj_t item;
    while ((item = qn_iternext(iter)) != QN_OBJ_NULL) {
        // The plain ADD builds a new total and is not the in-place form, so a list passed as the
        // start value is not extended. The running total is the left operand, which matters for
        // types where order counts.
        total = qn_binary_op(QN_BINARY_OP_ADD, total, item);
    }
    return total;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_sum_obj, 1, 2, builtin_sum);

// ---------------------------------------------------------------------------------------------------
// max, min and sorted.

// max (op MORE) and min (op LESS): the first item whose key beats the best so far.
static qn_obj_t min_max(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args, qn_binary_op_t op) {
    // These indexes must stay in the order of the allowed table, since vals is filled by position.
    enum { ARG_key, ARG_default };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_key, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_default, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_obj = QN_OBJ_NULL}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    // Zero positional arguments are announced because the items in args are handled below; the
    // parser sees just the keywords and rejects unknown ones.
    qn_arg_parse_all(0, nullptr, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    qn_obj_t key_fun = vals[ARG_key].u_obj;
    qn_obj_t default_value = vals[ARG_default].u_obj;
    // key=None means the same as no key. default is not treated this way: None is a valid default
    // to return, and only QN_OBJ_NULL means it was left out.
    if (key_fun == qn_const_none) {
        key_fun = QN_OBJ_NULL;
    }
    qn_obj_t best = QN_OBJ_NULL;
    qn_obj_t best_key = QN_OBJ_NULL;
    // A single positional argument is the iterable to search; with two or more, the arguments
    // themselves are compared.
    if (n_args == 1) {
        qn_obj_iter_buf_t iter_buf;
        qn_obj_t iter = qn_getiter(args[0], &iter_buf);
        qn_obj_t item;
        while ((item = qn_iternext(iter)) != QN_OBJ_NULL) {
            qn_obj_t item_key = key_fun == QN_OBJ_NULL ? item : qn_call_function_1(key_fun, item);
            // The first item is taken without a comparison. The comparison is strict, so a tie
            // keeps the earlier item: max([3, -3], key=abs) returns 3. Keeping best_key beside
            // best means the key function runs once per item.
            if (best == QN_OBJ_NULL || qn_obj_is_true(qn_binary_op(op, item_key, best_key))) {
                best = item;
                best_key = item_key;
            }
        }
        // Nothing was taken, so the iterable was empty; the default is returned if there is one,
        // otherwise this is an error.
        if (best == QN_OBJ_NULL) {
            if (default_value == QN_OBJ_NULL) {
                qn_raise_ValueError(QN_ERROR_TEXT("arg is an empty sequence"));
            }
            return default_value;
        }
        return best;
    }
    if (default_value != QN_OBJ_NULL) {
        qn_raise_TypeError(QN_ERROR_TEXT("default can only be given with a single iterable"));
    }
    // The same search as above, over the argument array. It has at least two items here, because
    // the function objects demand one and the single-item case has returned, so best is set when
    // the loop ends.
    for (size_t i = 0; i < n_args; i++) {
        qn_obj_t item_key = key_fun == QN_OBJ_NULL ? args[i] : qn_call_function_1(key_fun, args[i]);
        if (best == QN_OBJ_NULL || qn_obj_is_true(qn_binary_op(op, item_key, best_key))) {
            best = args[i];
            best_key = item_key;
        }
    }
    return best;
}

static qn_obj_t builtin_max(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    return min_max(n_args, args, kw_args, QN_BINARY_OP_MORE);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(builtin_max_obj, 1, builtin_max);

static qn_obj_t builtin_min(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    return min_max(n_args, args, kw_args, QN_BINARY_OP_LESS);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(builtin_min_obj, 1, builtin_min);

static qn_obj_t builtin_sorted(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    // One positional argument is the minimum set by the function object, so this catches a key
    // function passed by position.
    if (n_args > 1) {
        qn_raise_TypeError(QN_ERROR_TEXT("must use keyword argument for key function"));
    }
    qn_obj_t list = qn_obj_new_list(0, nullptr);
    // The items are copied into a new list first, so sorting leaves the argument alone and any
    // iterable will do.
    qn_obj_list_extend(list, args[0]);
    // The list method's own function is called with the list as its single positional argument.
    // The keywords are passed through untouched, so key and reverse are checked there.
    qn_obj_list_sort(1, &list, kw_args);
    return list;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(builtin_sorted_obj, 1, builtin_sorted);

// ---------------------------------------------------------------------------------------------------
// print.

// The bytes of a sep/end option: a str, or the default for None or absence.
static const char *print_option(qn_obj_t value, const char *dflt, size_t *len) {
    if (value == QN_OBJ_NULL || value == qn_const_none) {
        *len = strlen(dflt);
        return dflt;
    }
    if (!qn_obj_is_str(value)) {
        qn_raise_TypeError(QN_ERROR_TEXT("sep and end must be None or a string"));
    }
    // The pointer leads into the str object's own data, so it is valid as long as that object
    // lives. The length is returned separately because the text may contain zero bytes.
    return qn_obj_str_get_data(value, len);
}

static qn_obj_t builtin_print(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_sep, ARG_end, ARG_flush, ARG_file };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_sep, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_end, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_flush, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_file, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_obj = QN_OBJ_NULL}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(0, nullptr, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    size_t sep_len, end_len;
    // Both options are resolved before any output, so a bad sep or end raises without leaving half
    // a line behind.
    const char *sep = print_option(vals[ARG_sep].u_obj, " ", &sep_len);
    const char *end = print_option(vals[ARG_end].u_obj, "\n", &end_len);
    qn_obj_t file = vals[ARG_file].u_obj;
    qn_obj_t flush = vals[ARG_flush].u_obj;
    // print may point at this local, so it is declared outside the block that fills it and lives
    // until the end of the call.
    qn_print_t object_print;
    const qn_print_t *print = &qn_plat_print;  // the console is the standard output
    if (file != QN_OBJ_NULL && file != qn_const_none) {
        qn_print_init_for_object(&object_print, file);
        print = &object_print;
    }
    // Items, separators and the end go out as separate pieces, so a file object sees several write
    // calls for one print. With no items, just the end is written.
    for (size_t i = 0; i < n_args; i++) {
        if (i > 0) {
            print->print_strn(print->data, sep, sep_len);
        }
        qn_obj_print_helper(print, args[i], PRINT_STR);
    }
    print->print_strn(print->data, end, end_len);
    // Flushing applies to a file object alone. The test on print also guarantees that file holds a
    // real object and not None or QN_OBJ_NULL.
    if (flush != QN_OBJ_NULL && qn_obj_is_true(flush) && print == &object_print) {
        qn_obj_t dest[2];
        qn_load_method_maybe(file, QN_QSTR_flush, dest);
        // An object without a flush method is accepted, and the request is then dropped.
        if (dest[0] != QN_OBJ_NULL) {
            qn_call_method_n_kw(0, 0, dest);
        }
    }
    return qn_const_none;
}
QN_DEFINE_CONST_FUN_OBJ_KW(qn_builtin_print_obj, 0, builtin_print);

// ---------------------------------------------------------------------------------------------------
// input: the prompt, then one line from the console's line editor.

static qn_obj_t builtin_input(size_t n_args, const qn_obj_t *args) {
    if (n_args == 1) {
        // The prompt is printed in its str form, so it may be any object.
        qn_obj_print_helper(&qn_plat_print, args[0], PRINT_STR);
    }
    vstr_t line;
    vstr_init(&line, 16);
    int ret = qn_host_readline(&line, "");
    if (ret == QN_HOST_LINE_CTRL_C) {
        qn_raise_type(&qn_type_KeyboardInterrupt);
    }
    // Ctrl-D means end of input only on an empty line; after some typed text, that text is
    // returned as the line.
    if (ret == QN_HOST_LINE_CTRL_D && line.len == 0) {
        qn_raise_type(&qn_type_EOFError);
    }
    // Typed bytes are not checked as they arrive; a str must hold valid text.
    if (!qn_utf8_is_valid((const byte *)line.buf, line.len)) {
        qn_raise_msg(&qn_type_UnicodeError, QN_ERROR_TEXT("invalid UTF-8 data"));
    }
    // The string is made from the line's own buffer, so line is not cleared here.
    return qn_obj_new_str_from_vstr(&line);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_input_obj, 0, 1, builtin_input);

// ---------------------------------------------------------------------------------------------------
// help.

#define HELP_COLUMNS (4)
#define HELP_COLUMN_WIDTH (18)

// The first used entries are read without a test for gaps, so the table must be packed from the
// front. help_print_table walks all allocated slots and skips the unfilled ones, as a hashed map
// needs.
static void help_collect(const qn_map_t *table, qn_obj_t list) {
    for (size_t i = 0; i < table->used; i++) {
        qn_obj_list_append(list, table->table[i].key);
    }
}

static void help_print_modules(void) {
    qn_obj_t list = qn_obj_new_list(0, nullptr);
    help_collect(&qn_builtin_module_map, list);
    help_collect(&qn_builtin_extensible_module_map, list);
    // Sorting after both maps are collected puts their names into one common order.
    qn_obj_list_sort(1, &list, nullptr);
    size_t n;
    qn_obj_t *names;
    // names points into the list's storage, so it is fetched after the sort, and the list must not
    // grow while names is in use.
    qn_obj_list_get(list, &n, &names);
    // This rounds up so that a partly filled column still gets its rows: 10 names need (10 + 3) /
    // 4 = 3 rows.
    size_t rows = (n + HELP_COLUMNS - 1) / HELP_COLUMNS;
    for (size_t row = 0; row < rows; row++) {
        for (size_t col = 0; col < HELP_COLUMNS; col++) {
            // The names run down the columns. With 10 names in 3 rows, the first row shows items
            // 0, 3, 6 and 9, and the second 1, 4 and 7.
            size_t i = col * rows + row;
            // Further columns would have still higher indexes, so the row ends here.
            if (i >= n) {
                break;
            }
            size_t len;
            const char *name = qn_obj_str_get_data(names[i], &len);
            qn_plat_print.print_strn(qn_plat_print.data, name, len);
            // Padding is written only if another name follows in this row, which avoids trailing
            // spaces.
            if (col + 1 < HELP_COLUMNS && i + rows < n) {
                int pad = HELP_COLUMN_WIDTH - (int)len;
                // A name that fills its column or overruns it is padded to a later column edge:
                // length 20 gives -2, then 16, so the next name starts at 36. Length 18 gives 0,
                // then 18, which keeps a gap between the names.
                while (pad <= 0) {
                    pad += HELP_COLUMN_WIDTH;
                }
                qn_print_strn(&qn_plat_print, "", 0, 0, ' ', pad);
            }
        }
        qn_print_str(&qn_plat_print, "\n");
    }
    qn_print_str(&qn_plat_print, "Plus any modules on the filesystem\r\n");
}

static void help_print_table(const qn_map_t *map) {
    for (size_t i = 0; i < map->alloc; i++) {
        if (qn_map_slot_is_filled(map, i)) {
            qn_print_str(&qn_plat_print, "  ");
            qn_obj_print_helper(&qn_plat_print, map->table[i].key, PRINT_STR);
            qn_print_str(&qn_plat_print, " -- ");
            qn_obj_print_helper(&qn_plat_print, map->table[i].value, PRINT_STR);
            qn_print_str(&qn_plat_print, "\r\n");
        }
    }
}

static qn_obj_t builtin_help(size_t n_args, const qn_obj_t *args) {
    if (n_args == 0) {
        qn_printf(&qn_plat_print, "Welcome to Halvern Korvane %s!\r\n\r\n", "11.0.0-alpha.1");
        qn_print_str(&qn_plat_print, "Visit the Halvern Korvane web site for guides and documentation.\r\n\r\n");
        qn_print_str(&qn_plat_print, "To list built-in modules type `help(\"modules\")`.\r\n");
        return qn_const_none;
    }
    qn_obj_t o = args[0];
    // Both sides are interned, so comparing the qstr numbers compares the texts.
    if (qn_obj_is_str(o) && qn_obj_str_get_qstr(o) == QN_QSTR_modules) {
        help_print_modules();
        return qn_const_none;
    }
    qn_print_str(&qn_plat_print, "object ");
    qn_obj_print_helper(&qn_plat_print, o, PRINT_STR);
    qn_printf(&qn_plat_print, " is of type %q\r\n", (qstr)qn_obj_get_type(o)->name);
    // For a class the class itself is described, and for any other object its type, so help(list)
    // and help([]) list the same table.
    const qn_obj_type_t *type = qn_obj_is_type(o, &qn_type_type) ? (const qn_obj_type_t *)QN_OBJ_TO_PTR(o)
                                                                   : qn_obj_get_type(o);
    // A module's names live in its globals and not in its type, so it is handled before the type's
    // table is considered.
    if (qn_obj_is_type(o, &qn_type_module)) {
        help_print_table(&qn_obj_module_get_globals(o)->map);
    } else if (QN_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
        help_print_table(&QN_OBJ_TYPE_GET_SLOT(type, locals_dict)->map);
    }
    return qn_const_none;
}
QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qn_builtin_help_obj, 0, 1, builtin_help);

// ---------------------------------------------------------------------------------------------------
// The module's table.

static const qn_rom_map_elem_t builtins_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_builtins)},

    // Class building and import.
    {QN_ROM_QSTR(QN_QSTR___build_class__), QN_ROM_PTR(&qn_builtin___build_class___obj)},
    {QN_ROM_QSTR(QN_QSTR___import__), QN_ROM_PTR(&qn_builtin___import___obj)},
    {QN_ROM_QSTR(QN_QSTR___repl_print__), QN_ROM_PTR(&qn_builtin___repl_print___obj)},

    // Types.
    {QN_ROM_QSTR(QN_QSTR_bool), QN_ROM_PTR(&qn_type_bool)},
    {QN_ROM_QSTR(QN_QSTR_bytearray), QN_ROM_PTR(&qn_type_bytearray)},
    {QN_ROM_QSTR(QN_QSTR_bytes), QN_ROM_PTR(&qn_type_bytes)},
    {QN_ROM_QSTR(QN_QSTR_complex), QN_ROM_PTR(&qn_type_complex)},
    {QN_ROM_QSTR(QN_QSTR_dict), QN_ROM_PTR(&qn_type_dict)},
    {QN_ROM_QSTR(QN_QSTR_enumerate), QN_ROM_PTR(&qn_type_enumerate)},
    {QN_ROM_QSTR(QN_QSTR_filter), QN_ROM_PTR(&qn_type_filter)},
    {QN_ROM_QSTR(QN_QSTR_float), QN_ROM_PTR(&qn_type_float)},
    {QN_ROM_QSTR(QN_QSTR_frozenset), QN_ROM_PTR(&qn_type_frozenset)},
    {QN_ROM_QSTR(QN_QSTR_int), QN_ROM_PTR(&qn_type_int)},
    {QN_ROM_QSTR(QN_QSTR_list), QN_ROM_PTR(&qn_type_list)},
    {QN_ROM_QSTR(QN_QSTR_map), QN_ROM_PTR(&qn_type_map)},
    {QN_ROM_QSTR(QN_QSTR_memoryview), QN_ROM_PTR(&qn_type_memoryview)},
    {QN_ROM_QSTR(QN_QSTR_object), QN_ROM_PTR(&qn_type_object)},
    {QN_ROM_QSTR(QN_QSTR_property), QN_ROM_PTR(&qn_type_property)},
    {QN_ROM_QSTR(QN_QSTR_range), QN_ROM_PTR(&qn_type_range)},
    {QN_ROM_QSTR(QN_QSTR_reversed), QN_ROM_PTR(&qn_type_reversed)},
    {QN_ROM_QSTR(QN_QSTR_set), QN_ROM_PTR(&qn_type_set)},
    {QN_ROM_QSTR(QN_QSTR_slice), QN_ROM_PTR(&qn_type_slice)},
    {QN_ROM_QSTR(QN_QSTR_str), QN_ROM_PTR(&qn_type_str)},
    {QN_ROM_QSTR(QN_QSTR_super), QN_ROM_PTR(&qn_type_super)},
    {QN_ROM_QSTR(QN_QSTR_tuple), QN_ROM_PTR(&qn_type_tuple)},
    {QN_ROM_QSTR(QN_QSTR_type), QN_ROM_PTR(&qn_type_type)},
    {QN_ROM_QSTR(QN_QSTR_zip), QN_ROM_PTR(&qn_type_zip)},
    {QN_ROM_QSTR(QN_QSTR_classmethod), QN_ROM_PTR(&qn_type_classmethod)},
    {QN_ROM_QSTR(QN_QSTR_staticmethod), QN_ROM_PTR(&qn_type_staticmethod)},

    // Constants.
    {QN_ROM_QSTR(QN_QSTR_Ellipsis), QN_ROM_PTR(&qn_const_ellipsis_obj)},
    {QN_ROM_QSTR(QN_QSTR_NotImplemented), QN_ROM_PTR(&qn_const_notimplemented_obj)},

    // Functions.
    {QN_ROM_QSTR(QN_QSTR_abs), QN_ROM_PTR(&builtin_abs_obj)},
    {QN_ROM_QSTR(QN_QSTR_all), QN_ROM_PTR(&builtin_all_obj)},
    {QN_ROM_QSTR(QN_QSTR_any), QN_ROM_PTR(&builtin_any_obj)},
    {QN_ROM_QSTR(QN_QSTR_bin), QN_ROM_PTR(&builtin_bin_obj)},
    {QN_ROM_QSTR(QN_QSTR_callable), QN_ROM_PTR(&builtin_callable_obj)},
    {QN_ROM_QSTR(QN_QSTR_compile), QN_ROM_PTR(&qn_builtin_compile_obj)},
    {QN_ROM_QSTR(QN_QSTR_chr), QN_ROM_PTR(&builtin_chr_obj)},
    {QN_ROM_QSTR(QN_QSTR_delattr), QN_ROM_PTR(&builtin_delattr_obj)},
    {QN_ROM_QSTR(QN_QSTR_dir), QN_ROM_PTR(&builtin_dir_obj)},
    {QN_ROM_QSTR(QN_QSTR_divmod), QN_ROM_PTR(&builtin_divmod_obj)},
    {QN_ROM_QSTR(QN_QSTR_eval), QN_ROM_PTR(&qn_builtin_eval_obj)},
    {QN_ROM_QSTR(QN_QSTR_format), QN_ROM_PTR(&builtin_format_obj)},
    {QN_ROM_QSTR(QN_QSTR_exec), QN_ROM_PTR(&qn_builtin_exec_obj)},
    {QN_ROM_QSTR(QN_QSTR_getattr), QN_ROM_PTR(&builtin_getattr_obj)},
    {QN_ROM_QSTR(QN_QSTR_setattr), QN_ROM_PTR(&builtin_setattr_obj)},
    {QN_ROM_QSTR(QN_QSTR_globals), QN_ROM_PTR(&builtin_globals_obj)},
    {QN_ROM_QSTR(QN_QSTR_hasattr), QN_ROM_PTR(&builtin_hasattr_obj)},
    {QN_ROM_QSTR(QN_QSTR_hash), QN_ROM_PTR(&builtin_hash_obj)},
    {QN_ROM_QSTR(QN_QSTR_help), QN_ROM_PTR(&qn_builtin_help_obj)},
    {QN_ROM_QSTR(QN_QSTR_hex), QN_ROM_PTR(&builtin_hex_obj)},
    {QN_ROM_QSTR(QN_QSTR_id), QN_ROM_PTR(&builtin_id_obj)},
    {QN_ROM_QSTR(QN_QSTR_input), QN_ROM_PTR(&builtin_input_obj)},
    {QN_ROM_QSTR(QN_QSTR_isinstance), QN_ROM_PTR(&qn_builtin_isinstance_obj)},
    {QN_ROM_QSTR(QN_QSTR_issubclass), QN_ROM_PTR(&qn_builtin_issubclass_obj)},
    {QN_ROM_QSTR(QN_QSTR_iter), QN_ROM_PTR(&builtin_iter_obj)},
    {QN_ROM_QSTR(QN_QSTR_len), QN_ROM_PTR(&builtin_len_obj)},
    {QN_ROM_QSTR(QN_QSTR_locals), QN_ROM_PTR(&builtin_locals_obj)},
    {QN_ROM_QSTR(QN_QSTR_max), QN_ROM_PTR(&builtin_max_obj)},
    {QN_ROM_QSTR(QN_QSTR_min), QN_ROM_PTR(&builtin_min_obj)},
    {QN_ROM_QSTR(QN_QSTR_next), QN_ROM_PTR(&builtin_next_obj)},
    {QN_ROM_QSTR(QN_QSTR_oct), QN_ROM_PTR(&builtin_oct_obj)},
    {QN_ROM_QSTR(QN_QSTR_open), QN_ROM_PTR(&qn_vfs_open_obj)},
    {QN_ROM_QSTR(QN_QSTR_ord), QN_ROM_PTR(&builtin_ord_obj)},
    {QN_ROM_QSTR(QN_QSTR_pow), QN_ROM_PTR(&builtin_pow_obj)},
    {QN_ROM_QSTR(QN_QSTR_print), QN_ROM_PTR(&qn_builtin_print_obj)},
    {QN_ROM_QSTR(QN_QSTR_repr), QN_ROM_PTR(&qn_builtin_repr_obj)},
    {QN_ROM_QSTR(QN_QSTR_ascii), QN_ROM_PTR(&builtin_ascii_obj)},
    {QN_ROM_QSTR(QN_QSTR_exit), QN_ROM_PTR(&qn_builtin_exit_obj)},
    {QN_ROM_QSTR(QN_QSTR_quit), QN_ROM_PTR(&qn_builtin_quit_obj)},
    {QN_ROM_QSTR(QN_QSTR_round), QN_ROM_PTR(&builtin_round_obj)},
    {QN_ROM_QSTR(QN_QSTR_sorted), QN_ROM_PTR(&builtin_sorted_obj)},
    {QN_ROM_QSTR(QN_QSTR_sum), QN_ROM_PTR(&builtin_sum_obj)},

    // Exceptions.
    {QN_ROM_QSTR(QN_QSTR_BaseException), QN_ROM_PTR(&qn_type_BaseException)},
    {QN_ROM_QSTR(QN_QSTR_ArithmeticError), QN_ROM_PTR(&qn_type_ArithmeticError)},
    {QN_ROM_QSTR(QN_QSTR_AssertionError), QN_ROM_PTR(&qn_type_AssertionError)},
    {QN_ROM_QSTR(QN_QSTR_AttributeError), QN_ROM_PTR(&qn_type_AttributeError)},
    {QN_ROM_QSTR(QN_QSTR_EOFError), QN_ROM_PTR(&qn_type_EOFError)},
    {QN_ROM_QSTR(QN_QSTR_Exception), QN_ROM_PTR(&qn_type_Exception)},
    {QN_ROM_QSTR(QN_QSTR_GeneratorExit), QN_ROM_PTR(&qn_type_GeneratorExit)},
    {QN_ROM_QSTR(QN_QSTR_ImportError), QN_ROM_PTR(&qn_type_ImportError)},
    {QN_ROM_QSTR(QN_QSTR_IndentationError), QN_ROM_PTR(&qn_type_IndentationError)},
    {QN_ROM_QSTR(QN_QSTR_IndexError), QN_ROM_PTR(&qn_type_IndexError)},
    {QN_ROM_QSTR(QN_QSTR_KeyboardInterrupt), QN_ROM_PTR(&qn_type_KeyboardInterrupt)},
    {QN_ROM_QSTR(QN_QSTR_ReloadException), QN_ROM_PTR(&qn_type_ReloadException)},
    {QN_ROM_QSTR(QN_QSTR_KeyError), QN_ROM_PTR(&qn_type_KeyError)},
    {QN_ROM_QSTR(QN_QSTR_LookupError), QN_ROM_PTR(&qn_type_LookupError)},
    {QN_ROM_QSTR(QN_QSTR_MemoryError), QN_ROM_PTR(&qn_type_MemoryError)},
    {QN_ROM_QSTR(QN_QSTR_NameError), QN_ROM_PTR(&qn_type_NameError)},
    {QN_ROM_QSTR(QN_QSTR_NotImplementedError), QN_ROM_PTR(&qn_type_NotImplementedError)},
    {QN_ROM_QSTR(QN_QSTR_OSError), QN_ROM_PTR(&qn_type_OSError)},
    {QN_ROM_QSTR(QN_QSTR_IOError), QN_ROM_PTR(&qn_type_OSError)},
    {QN_ROM_QSTR(QN_QSTR_EnvironmentError), QN_ROM_PTR(&qn_type_OSError)},
    {QN_ROM_QSTR(QN_QSTR_BlockingIOError), QN_ROM_PTR(&qn_type_BlockingIOError)},
    {QN_ROM_QSTR(QN_QSTR_TimeoutError), QN_ROM_PTR(&qn_type_TimeoutError)},
    {QN_ROM_QSTR(QN_QSTR_ConnectionError), QN_ROM_PTR(&qn_type_ConnectionError)},
    {QN_ROM_QSTR(QN_QSTR_BrokenPipeError), QN_ROM_PTR(&qn_type_BrokenPipeError)},
    {QN_ROM_QSTR(QN_QSTR_ConnectionAbortedError), QN_ROM_PTR(&qn_type_ConnectionAbortedError)},
    {QN_ROM_QSTR(QN_QSTR_ConnectionRefusedError), QN_ROM_PTR(&qn_type_ConnectionRefusedError)},
    {QN_ROM_QSTR(QN_QSTR_ConnectionResetError), QN_ROM_PTR(&qn_type_ConnectionResetError)},
    {QN_ROM_QSTR(QN_QSTR_FileExistsError), QN_ROM_PTR(&qn_type_FileExistsError)},
    {QN_ROM_QSTR(QN_QSTR_FileNotFoundError), QN_ROM_PTR(&qn_type_FileNotFoundError)},
    {QN_ROM_QSTR(QN_QSTR_InterruptedError), QN_ROM_PTR(&qn_type_InterruptedError)},
    {QN_ROM_QSTR(QN_QSTR_IsADirectoryError), QN_ROM_PTR(&qn_type_IsADirectoryError)},
    {QN_ROM_QSTR(QN_QSTR_NotADirectoryError), QN_ROM_PTR(&qn_type_NotADirectoryError)},
    {QN_ROM_QSTR(QN_QSTR_PermissionError), QN_ROM_PTR(&qn_type_PermissionError)},
    {QN_ROM_QSTR(QN_QSTR_OverflowError), QN_ROM_PTR(&qn_type_OverflowError)},
    {QN_ROM_QSTR(QN_QSTR_RuntimeError), QN_ROM_PTR(&qn_type_RuntimeError)},
    {QN_ROM_QSTR(QN_QSTR_StopAsyncIteration), QN_ROM_PTR(&qn_type_StopAsyncIteration)},
    {QN_ROM_QSTR(QN_QSTR_StopIteration), QN_ROM_PTR(&qn_type_StopIteration)},
    {QN_ROM_QSTR(QN_QSTR_SyntaxError), QN_ROM_PTR(&qn_type_SyntaxError)},
    {QN_ROM_QSTR(QN_QSTR_SystemExit), QN_ROM_PTR(&qn_type_SystemExit)},
    {QN_ROM_QSTR(QN_QSTR_TypeError), QN_ROM_PTR(&qn_type_TypeError)},
    {QN_ROM_QSTR(QN_QSTR_UnicodeError), QN_ROM_PTR(&qn_type_UnicodeError)},
    {QN_ROM_QSTR(QN_QSTR_UnicodeDecodeError), QN_ROM_PTR(&qn_type_UnicodeDecodeError)},
    {QN_ROM_QSTR(QN_QSTR_UnicodeEncodeError), QN_ROM_PTR(&qn_type_UnicodeEncodeError)},
    {QN_ROM_QSTR(QN_QSTR_ValueError), QN_ROM_PTR(&qn_type_ValueError)},
    {QN_ROM_QSTR(QN_QSTR_ZeroDivisionError), QN_ROM_PTR(&qn_type_ZeroDivisionError)},
    {QN_ROM_QSTR(QN_QSTR_Warning), QN_ROM_PTR(&qn_type_Warning)},
    {QN_ROM_QSTR(QN_QSTR_FutureWarning), QN_ROM_PTR(&qn_type_FutureWarning)},
};
// This makes the table the globals of the module object that __repl_print__ stores _ into. The
// function objects declared static above are reached through this table alone, so a new built-in
// needs an entry here to be found. IOError and EnvironmentError lead to the same class as OSError,
// so an except clause with any of the three names catches the same exceptions.
QN_DEFINE_MODULE(qn_module_builtins, builtins_module_globals_table);
