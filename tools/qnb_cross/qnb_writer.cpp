// The .qnb writer: the compiler's tables hold no counts, so the string, constant and child counts are
// those the bytecode refers to (everything after the last one used is unreferenced). Numbers are written
// as the shortest text that the firmware's own number parser reads back to the same value.
// Relies on the firmware library (py/bc.h, py/parsenum.h, py/qnb_format.h).
#include "tools/qnb_cross/qnb_writer.h"
#include <stdio.h>
#include <string.h>
#include "py/bc.h"
#include "py/nlr.h"
#include "py/objcomplex.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/parsenum.h"
#include "py/qnb_format.h"
#include "py/runtime.h"

namespace {

// Seven bits go into each byte, highest group first, with 0x80 set on all but the last byte. 300
// becomes 0x82 0x2c; 0 still takes one byte because the loop body runs before the test.
void put_uint(std::string *out, size_t v) {
    byte buf[QN_ENCODE_UINT_MAX_BYTES];
    byte *p = buf + sizeof(buf);
    do {
        *--p = v & 0x7f;
        v >>= 7;
    } while (v != 0);
    // The groups were stored from the end of buf backwards, so p is the highest one; the byte that
    // ends buf stays without 0x80 and so ends the number.
    for (byte *q = p; q < buf + sizeof(buf); q++) {
        out->push_back((char)(*q | (q + 1 < buf + sizeof(buf) ? 0x80 : 0)));
    }
}

// What the functions of a module refer to: one past the largest string and constant index.
struct counts_t {
    size_t n_qstr = 1;  // entry 0, the source file name, is always there
    size_t n_obj = 0;
};

// Turns a zero-based index into a count that covers it: indices 0, 4 and 2 leave *n at 5. Repeated
// or smaller indices change nothing.
void note(size_t *n, size_t index) {
    if (index + 1 > *n) {
        *n = index + 1;
    }
}

// Walks one function's prelude and instructions; returns how many children it refers to.
size_t scan_fun_data(const qn_raw_code_t *rc, counts_t *c) {
    qn_bytecode_prelude_t prelude;
    qn_bytecode_prelude_decode(rc->fun_data, &prelude);
    note(&c->n_qstr, prelude.qstr_block_name_idx);
    const byte *p = prelude.arg_names;
    // Positional and keyword-only argument names sit back to back as variable-length string
    // indices; each decode moves p on to the next.
    for (size_t i = 0; i < prelude.sig.n_pos_args + prelude.sig.n_kwonly_args; i++) {
        note(&c->n_qstr, qn_decode_uint(&p));
    }
    size_t n_children = 0;
    const byte *end = rc->fun_data + rc->fun_data_len;
    for (const byte *ip = prelude.opcodes; ip < end;) {
        size_t size;
        unsigned format = qn_opcode_format(ip, &size);
        byte op = *ip;
        // Selected by operand format rather than by opcode, so all instructions that carry a
        // string index are counted here.
        if (format == QN_BC_FORMAT_QSTR) {
            note(&c->n_qstr, qn_decode_uint_value(ip + 1));
        } else if (op == QN_BC_LOAD_CONST_OBJ) {
            note(&c->n_obj, qn_decode_uint_value(ip + 1));
        } else if (op == QN_BC_MAKE_FUNCTION || op == QN_BC_MAKE_FUNCTION_DEFARGS || op == QN_BC_MAKE_CLOSURE ||
                   op == QN_BC_MAKE_CLOSURE_DEFARGS) {
            // The result is one past the highest child index, not the number of these
            // instructions: two that make child 0 still give 1.
            note(&n_children, qn_decode_uint_value(ip + 1));
        }
        // Stepping by the whole instruction keeps operand bytes from being taken for opcodes.
        ip += size;
    }
    return n_children;
}

void scan_tree(const qn_raw_code_t *rc, counts_t *c) {
    size_t n = scan_fun_data(rc, c);
    // n bounds the walk because the children table has no length of its own. All functions add to
    // the same c, as they share the module's tables.
    for (size_t i = 0; i < n; i++) {
        scan_tree(rc->children[i], c);
    }
}

// Parses text with the firmware's decimal parser; null when it raises.
qn_obj_t parse_decimal(const std::string &text, bool complex) {
    nlr_buf_t nlr;
    // A raise inside the parser comes back here as a nonzero result and falls through to the null
    // return.
    if (nlr_push(&nlr) == 0) {
        qn_obj_t o = qn_parse_num_decimal(text.data(), text.size(), complex, complex, nullptr);
        nlr_pop();
        return o;
    }
    return QN_OBJ_NULL;
}

// Compares bits because == would accept 0.0 for -0.0, losing the sign, and would reject a NaN that
// came back unchanged.
bool same_float(qn_float_t a, qn_float_t b) {
    return memcmp(&a, &b, sizeof(a)) == 0;
}

// The shortest %g text of f that reads back as f.
bool float_text(qn_float_t f, std::string *text) {
    // Precision counts significant digits, and 17 are enough to tell any two doubles apart. 0.1
    // can end at precision 1; 100.0 is first tried as 1e+02.
    for (int precision = 1; precision <= 17; precision++) {
        char buf[48];
        snprintf(buf, sizeof(buf), "%.*g", precision, (double)f);
        qn_obj_t back = parse_decimal(buf, false);
        if (back != QN_OBJ_NULL && same_float(qn_obj_get_float(back), f)) {
            *text = buf;
            return true;
        }
    }
    return false;
}

bool complex_text(qn_obj_t o, std::string *text) {
    qn_float_t re;
    qn_float_t im;
    qn_obj_complex_get(o, &re, &im);
    std::string re_text;
    std::string im_text;
    if (!float_text(re, &re_text) || !float_text(im, &im_text)) {
        return false;
    }
    *text = re_text + (im_text[0] == '-' || im_text[0] == '+' ? "" : "+") + im_text + "j";
    // The parts were checked one by one, but the loader reads them joined, so the joined text is
    // checked too. Parts 1.0 and -2.0 make 1-2j, the minus serving as the separator.
    qn_obj_t back = parse_decimal(*text, true);
    if (back == QN_OBJ_NULL) {
        return false;
    }
    qn_float_t re2;
    qn_float_t im2;
    qn_obj_complex_get(back, &re2, &im2);
    return same_float(re, re2) && same_float(im, im2);
}

// The length leaves out the closing zero byte, so a reader has to step over one more byte when
// terminated is set.
void put_text(std::string *out, byte kind, const char *data, size_t len, bool terminated) {
    out->push_back((char)kind);
    put_uint(out, len);
    out->append(data, len);
    if (terminated) {
        out->push_back('\0');
    }
}

bool put_obj(std::string *out, qn_obj_t o, std::string *error) {
    // These four are single objects, so comparing identity is enough, and the kind byte alone
    // carries the value.
    if (o == qn_const_none || o == qn_const_false || o == qn_const_true || o == qn_const_ellipsis) {
        out->push_back((char)(o == qn_const_none    ? QNB_CONST_NONE
                              : o == qn_const_false ? QNB_CONST_FALSE
                              : o == qn_const_true  ? QNB_CONST_TRUE
                                                    : QNB_CONST_ELLIPSIS));
        return true;
    }
    if (qn_obj_is_str_or_bytes(o)) {
        size_t len;
        const char *data = qn_obj_str_get_data(o, &len);
        put_text(out, qn_obj_is_str(o) ? QNB_CONST_STR : QNB_CONST_BYTES, data, len, true);
        return true;
    }
    if (qn_obj_is_int(o)) {
        vstr_t vstr;
        qn_print_t print;
        vstr_init_print(&vstr, 16, &print);
        // The printed form carries integers of any size, beyond the small-integer range too:
        // -70000 is stored as its kind, length 6 and the six characters.
        qn_obj_print_helper(&print, o, PRINT_REPR);
        put_text(out, QNB_CONST_INT, vstr.buf, vstr.len, false);
        vstr_clear(&vstr);
        return true;
    }
    std::string text;
    if (qn_obj_is_float(o) || qn_obj_is_type(o, &qn_type_float)) {
        if (!float_text(qn_obj_get_float(o), &text)) {
            *error = "a float constant has no text that reads back the same";
            return false;
        }
        put_text(out, QNB_CONST_FLOAT, text.data(), text.size(), false);
        return true;
    }
    if (qn_obj_is_type(o, &qn_type_complex)) {
        if (!complex_text(o, &text)) {
            *error = "a complex constant has no text that reads back the same";
            return false;
        }
        put_text(out, QNB_CONST_COMPLEX, text.data(), text.size(), false);
        return true;
    }
    if (qn_obj_is_type(o, &qn_type_tuple)) {
        size_t n;
        qn_obj_t *items;
        qn_obj_tuple_get(o, &n, &items);
        out->push_back((char)QNB_CONST_TUPLE);
        put_uint(out, n);
        for (size_t i = 0; i < n; i++) {
            // Items are written in full, kind byte included, so tuples can nest. A failure deep
            // inside passes straight up with the innermost message in *error.
            if (!put_obj(out, items[i], error)) {
                return false;
            }
        }
        return true;
    }
    *error = std::string("a constant of type ") + qn_obj_get_type_str(o) + " cannot be written";
    return false;
}

// Writes a function before its children, depth first. The bytecode is copied unchanged, which
// works because the module's tables keep their original index order.
void put_raw_code(std::string *out, const qn_raw_code_t *rc) {
    counts_t unused;
    size_t n_children = scan_fun_data(rc, &unused);
    // The length shares its number with a flag in the low bits; the child count follows the
    // bytecode only when that flag is set.
    put_uint(out, (rc->fun_data_len << QNB_RAW_CODE_LEN_SHIFT) | (n_children > 0 ? QNB_RAW_CODE_HAS_CHILDREN : 0));
    out->append((const char *)rc->fun_data, rc->fun_data_len);
    if (n_children > 0) {
        put_uint(out, n_children);
        for (size_t i = 0; i < n_children; i++) {
            put_raw_code(out, rc->children[i]);
        }
    }
}

}  // namespace

bool qnb_write_module(const qn_compiled_module_t *cm, std::string *out, std::string *error) {
    counts_t c;
    // The whole tree has to be scanned first, since both counts precede the table entries in the
    // output.
    scan_tree(cm->rc, &c);
    const qn_module_constants_t *k = &cm->context->constants;
    out->clear();
    out->push_back((char)QNB_MAGIC);
    out->push_back((char)QNB_VERSION);
    out->push_back((char)QNB_FEATURE_BYTE);
    out->push_back((char)QNB_SMALL_INT_BITS_MAX);
    put_uint(out, c.n_qstr);
    put_uint(out, c.n_obj);
    // Entries below the highest used index are written even if nothing refers to them; skipping
    // one would shift the indices in the bytecode.
    for (size_t i = 0; i < c.n_qstr; i++) {
        qstr q = k->qstr_table[i];
        // The low bit tells the two forms apart: static string 5 is written as 11, a three-byte
        // text as 6 followed by its bytes and a zero. String number 0 takes the text form.
        if (q != 0 && q < QN_QSTR_STATIC_POOL_LEN) {
            put_uint(out, (q << 1) | 1);
        } else {
            size_t len;
            const byte *data = qstr_data(q, &len);
            put_uint(out, len << 1);
            out->append((const char *)data, len);
            out->push_back('\0');
        }
    }
    for (size_t i = 0; i < c.n_obj; i++) {
        if (!put_obj(out, k->obj_table[i], error)) {
            // out already holds the header and earlier entries at this point, so its content is
            // usable only when the result is true.
            return false;
        }
    }
    put_raw_code(out, cm->rc);
    return true;
}
