// The `json` module: dumps/dump (separators, indent, sort_keys, ensure_ascii, default) and loads/load, whose
// parser keeps its open containers in a list rather than on the machine stack, so deep input cannot
// overflow it. Malformed text raises json.JSONDecodeError, a ValueError. Relies on py/objstr.h, py/parsenum.h.
#include <math.h>
#include <string.h>
#include "py/argcheck.h"
#include "py/map.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/stream.h"

// Turns Python objects into JSON text and back. On the way out, the options become an encoder
// record, and encode recurses through containers, appending to one buffer that becomes the result
// string. On the way in, a parser record walks the input once while parse stores each finished
// value into the container that encloses it. The stream functions are thin: dump writes a finished
// text with one call, and load reads the whole stream before parsing.
QN_DEFINE_CONST_OBJ_TYPE_STATIC(json_type_JSONDecodeError, QN_QSTR_JSONDecodeError, QN_TYPE_FLAG_NONE, make_new,
                                qn_obj_exception_make_new, print, qn_obj_exception_print, attr, qn_obj_exception_attr,
                                parent, &qn_type_ValueError);

// ---------------------------------------------------------------------------------------------------
// Encoding.

typedef struct _json_encoder_t {
    vstr_t out;
    qn_print_t print;  // appends to out
    // The separators and the indent are pointers into strings held elsewhere, so those strings
    // must outlive the encoder. Lengths are kept because the texts come from Python strings of any
    // length.
    const char *item_sep;
    size_t item_sep_len;
    const char *key_sep;
    size_t key_sep_len;
    const char *indent;  // null: everything on one line
    size_t indent_len;
    qn_obj_t default_fun;  // called for objects JSON has no form for; null when absent
    bool sort_keys;
    bool ensure_ascii;
} json_encoder_t;

// The containers being encoded, innermost first: a chain on the machine stack for finding cycles.
typedef struct _json_open_t {
    // Compared by identity, so two equal but separate lists are not taken for a cycle.
    qn_obj_t container;
    // Points into the frame of an enclosing encode call, which is still active while this record
    // is in use.
    const struct _json_open_t *outer;
} json_open_t;

static void add(json_encoder_t *enc, const char *s, size_t len) {
    vstr_add_strn(&enc->out, s, len);
}

static void add_newline_indent(json_encoder_t *enc, size_t level) {
    // Null and an empty indent differ: indent=0 gives a pointer with length 0, so lines are still
    // broken but not indented.
    if (enc->indent == nullptr) {
        return;
    }
    vstr_add_byte(&enc->out, '\n');
    for (size_t i = 0; i < level; i++) {
        add(enc, enc->indent, enc->indent_len);
    }
}

static void add_u_escape(json_encoder_t *enc, uint32_t unit) {
    static const char hex[] = "0123456789abcdef";
    char esc[6] = {'\\', 'u', hex[(unit >> 12) & 15], hex[(unit >> 8) & 15], hex[(unit >> 4) & 15], hex[unit & 15]};
    add(enc, esc, 6);
}

static void encode_str(json_encoder_t *enc, const byte *s, size_t len) {
    vstr_add_byte(&enc->out, '"');
    const byte *end = s + len;
    while (s < end) {
        // Bytes that need nothing are copied in runs.
        const byte *run = s;
        // With ensure_ascii the run stops at DEL and at bytes from 0x80. Without it these stay in
        // the run, so UTF-8 sequences are copied whole and the code point branch below is not
        // reached.
        while (s < end && *s >= 0x20 && *s != '"' && *s != '\\' && (*s < 0x7f || !enc->ensure_ascii)) {
            s++;
        }
        add(enc, (const char *)run, s - run);
        // The run may be empty, as when two quotes follow each other; just the end of the text
        // leaves the loop here.
        if (s == end) {
            break;
        }
        byte c = *s;
        const char *short_esc = c == '"' ? "\\\"" : c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r" :
                                c == '\t' ? "\\t" : c == '\b' ? "\\b" : c == '\f' ? "\\f" : nullptr;
        if (short_esc != nullptr) {
            add(enc, short_esc, 2);
            s++;
        } else if (c < 0x80) {
            add_u_escape(enc, c);
            s++;
        } else {
            uint32_t cp = qn_utf8_get_char(s, end);
            s += qn_utf8_char_bytes(s, end);
            // Code points above 0xffff need a surrogate pair. 0x1f600 less 0x10000 is 0xf600; its
            // upper bits 0x3d give d83d and its low ten bits 0x200 give de00.
            if (cp >= 0x10000) {
                cp -= 0x10000;
                add_u_escape(enc, 0xd800 | (cp >> 10));
                add_u_escape(enc, 0xdc00 | (cp & 0x3ff));
            } else {
                add_u_escape(enc, cp);
            }
        }
    }
    vstr_add_byte(&enc->out, '"');
}

static void encode_float(json_encoder_t *enc, qn_float_t f) {
    // Standard JSON has no form for these values. parse_value_start accepts the same three words,
    // so they survive a round trip.
    if (isnan(f)) {
        vstr_add_str(&enc->out, "NaN");
    } else if (isinf(f)) {
        vstr_add_str(&enc->out, f > 0 ? "Infinity" : "-Infinity");
    } else {
        qn_obj_float_print_value(&enc->print, f);
    }
}

// Scalars that JSON has: None, bools, ints, floats and str. False for anything else.
static bool encode_scalar(json_encoder_t *enc, qn_obj_t obj) {
    if (obj == qn_const_none) {
        vstr_add_str(&enc->out, "null");
    } else if (obj == qn_const_true) {
        vstr_add_str(&enc->out, "true");
    } else if (obj == qn_const_false) {
        vstr_add_str(&enc->out, "false");
    } else if (qn_obj_is_int(obj)) {
        qn_obj_print_helper(&enc->print, obj, PRINT_REPR);
    } else if (qn_obj_is_float(obj)) {
        encode_float(enc, qn_obj_float_get(obj));
    } else if (qn_obj_is_str(obj)) {
        size_t len;
        const char *s = qn_obj_str_get_data(obj, &len);
        encode_str(enc, (const byte *)s, len);
    } else {
        return false;
    }
    return true;
}

// A dictionary key: str as it is; numbers, bools and None by their JSON text, quoted.
static void encode_key(json_encoder_t *enc, qn_obj_t key) {
    if (qn_obj_is_str(key)) {
        encode_scalar(enc, key);
        return;
    }
    if (!qn_obj_is_int(key) && !qn_obj_is_float(key) && !qn_obj_is_bool(key) && key != qn_const_none) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("keys must be str, int, float, bool or None, not %s"),
                          qn_obj_get_type_str(key));
    }
    // encode_scalar adds no quotes to these, so they are put around it here: the key True becomes
    // "true" and 1.5 becomes "1.5". A str key brings its own quotes and returned above.
    vstr_add_byte(&enc->out, '"');
    encode_scalar(enc, key);
    vstr_add_byte(&enc->out, '"');
}

static void encode(json_encoder_t *enc, qn_obj_t obj, size_t level, const json_open_t *outer);

// The items are fetched again at every step: a default function may have changed the sequence.
static void encode_items(json_encoder_t *enc, qn_obj_t seq, size_t level, const json_open_t *open) {
    vstr_add_byte(&enc->out, '[');
    size_t n;
    qn_obj_t *items;
    size_t i = 0;
    for (;; i++) {
        qn_obj_get_array(seq, &n, &items);
        if (i >= n) {
            break;
        }
        if (i > 0) {
            add(enc, enc->item_sep, enc->item_sep_len);
        }
        add_newline_indent(enc, level + 1);
        encode(enc, items[i], level + 1, open);
    }
    // The closing bracket gets its own line only after at least one item, so an empty list stays
    // [] with an indent too.
    if (i > 0) {
        add_newline_indent(enc, level);
    }
    vstr_add_byte(&enc->out, ']');
}

static void encode_dict(json_encoder_t *enc, qn_obj_t obj, size_t level, const json_open_t *open) {
    qn_map_t *map = &((qn_obj_dict_t *)QN_OBJ_TO_PTR(obj))->map;
    qn_obj_t keys = QN_OBJ_NULL;  // the sorted keys, when sorting
    size_t n = map->used;
    if (enc->sort_keys && n > 0) {
        // The keys are copied into a list of their own, so the sort leaves the order of the
        // dictionary alone.
        keys = qn_obj_new_list(0, nullptr);
        for (size_t i = 0; i < map->alloc; i++) {
            if (qn_map_slot_is_filled(map, i)) {
                qn_obj_list_append(keys, map->table[i].key);
            }
        }
        // The sort takes keyword options; an empty map asks for its defaults.
        qn_map_t no_kw;
        qn_map_init(&no_kw, 0);
        qn_obj_list_sort(1, &keys, &no_kw);
    }
    vstr_add_byte(&enc->out, '{');
    size_t done = 0;
    // The index means two things: a place in the sorted list, or a slot of the table, where empty
    // slots are skipped. Counting the written entries lets the walk stop at the last one without
    // going through the rest of the table.
    for (size_t i = 0; done < n && i < (keys != QN_OBJ_NULL ? n : map->alloc); i++) {
        qn_obj_t key, value;
        if (keys != QN_OBJ_NULL) {
            key = ((qn_obj_list_t *)QN_OBJ_TO_PTR(keys))->items[i];
            // A key's own __lt__ may have changed the dictionary while the keys were sorted.
            qn_map_elem_t *elem = qn_map_lookup(map, key, QN_MAP_LOOKUP);
            if (elem == nullptr) {
                qn_raise_RuntimeError(QN_ERROR_TEXT("dictionary changed size during iteration"));
            }
            value = elem->value;
        } else if (qn_map_slot_is_filled(map, i)) {
            key = map->table[i].key;
            value = map->table[i].value;
        } else {
            continue;
        }
        // Counts entries written rather than slots visited, so empty slots cause no stray
        // separators.
        if (done++ > 0) {
            add(enc, enc->item_sep, enc->item_sep_len);
        }
        add_newline_indent(enc, level + 1);
        encode_key(enc, key);
        add(enc, enc->key_sep, enc->key_sep_len);
        encode(enc, value, level + 1, open);
    }
    if (n > 0) {
        add_newline_indent(enc, level);
    }
    vstr_add_byte(&enc->out, '}');
}

static void encode(json_encoder_t *enc, qn_obj_t obj, size_t level, const json_open_t *outer) {
    // Scalars come first: they contain nothing, so they need neither the cycle search nor a
    // record.
    if (encode_scalar(enc, obj)) {
        return;
    }
    // The chain holds just the objects on the path from the root to here, so a list that appears
    // twice side by side is encoded twice, and only one inside itself is refused.
    for (const json_open_t *o = outer; o != nullptr; o = o->outer) {
        if (o->container == obj) {
            qn_raise_ValueError(QN_ERROR_TEXT("Circular reference detected"));
        }
    }
    // Encoding recurses on the machine stack, so very deep nesting has to raise here before the
    // stack runs out. This also stops a default function that keeps returning new unsupported
    // objects.
    qn_cstack_check();
    // Added before going deeper, so that the calls below see this object as open.
    json_open_t open = {obj, outer};
    // Exact types are compared, so instances of subclasses go to the default function or are
    // refused.
    if (qn_obj_is_type(obj, &qn_type_dict) || qn_obj_is_type(obj, &qn_type_ordereddict)) {
        encode_dict(enc, obj, level, &open);
    } else if (qn_obj_is_type(obj, &qn_type_list) || qn_obj_is_type(obj, &qn_type_tuple)) {
        encode_items(enc, obj, level, &open);
    } else if (enc->default_fun != QN_OBJ_NULL) {
        // What default returns stands for the object; returning the object itself is a cycle.
        encode(enc, qn_call_function_1(enc->default_fun, obj), level, &open);
    } else {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("Object of type %s is not JSON serializable"),
                          qn_obj_get_type_str(obj));
    }
}

// Options of dumps and dump, from their keyword arguments.
static void encoder_init(json_encoder_t *enc, qn_map_t *kw_args) {
    enum { ARG_separators, ARG_indent, ARG_sort_keys, ARG_ensure_ascii, ARG_default };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_separators, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_indent, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_sort_keys, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
        {QN_QSTR_ensure_ascii, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = true}},
        {QN_QSTR_default, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_obj = QN_OBJ_NULL}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(0, nullptr, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    qn_obj_t separators = vals[ARG_separators].u_obj;
    qn_obj_t indent = vals[ARG_indent].u_obj;
    enc->indent = nullptr;
    enc->indent_len = 0;
    if (indent != QN_OBJ_NULL && indent != qn_const_none) {
        if (qn_obj_is_str(indent)) {
            enc->indent = qn_obj_str_get_data(indent, &enc->indent_len);
        } else {
            // A count of spaces: the text lives in a small heap string the encoder holds.
            qn_int_t n = qn_obj_get_int(indent);
            size_t count = n > 0 ? (size_t)n : 0;
            char *spaces = (char *)m_malloc(count + 1);
            memset(spaces, ' ', count);
            enc->indent = spaces;
            enc->indent_len = count;
        }
    }
    // With an indent the item separator loses its trailing space, as lines end there.
    enc->item_sep = enc->indent != nullptr ? "," : ", ";
    enc->item_sep_len = enc->indent != nullptr ? 1 : 2;
    enc->key_sep = ": ";
    enc->key_sep_len = 2;
    if (separators != QN_OBJ_NULL && separators != qn_const_none) {
        qn_obj_t *seps;
        qn_obj_get_array_fixed_n(separators, 2, &seps);
        if (!qn_obj_is_str(seps[0]) || !qn_obj_is_str(seps[1])) {
            qn_raise_TypeError(QN_ERROR_TEXT("separators must be a pair of str"));
        }
        enc->item_sep = qn_obj_str_get_data(seps[0], &enc->item_sep_len);
        enc->key_sep = qn_obj_str_get_data(seps[1], &enc->key_sep_len);
    }
    enc->default_fun = vals[ARG_default].u_obj;
    if (enc->default_fun == qn_const_none) {
        enc->default_fun = QN_OBJ_NULL;
    }
    enc->sort_keys = vals[ARG_sort_keys].u_bool;
    enc->ensure_ascii = vals[ARG_ensure_ascii].u_bool;
}

static qn_obj_t dumps_impl(qn_obj_t obj, qn_map_t *kw_args) {
    json_encoder_t enc;
    encoder_init(&enc, kw_args);
    // Ties the printer to the buffer, so numbers printed through it and text added directly land
    // in one place in the right order. It must be done before encode starts.
    vstr_init_print(&enc.out, 16, &enc.print);
    encode(&enc, obj, 0, nullptr);
    return qn_obj_new_str_from_vstr(&enc.out);
}

static qn_obj_t json_dumps(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    qn_arg_check_num(n_args, 0, 1, 1, false);
    return dumps_impl(args[0], kw_args);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(json_dumps_obj, 1, json_dumps);

// dump(obj, fp): the whole text is made first, so a value that cannot be encoded writes nothing.
static qn_obj_t json_dump(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    qn_arg_check_num(n_args, 0, 2, 2, false);
    qn_obj_t text = dumps_impl(args[0], kw_args);
    qn_obj_t dest[3];
    qn_load_method(args[1], QN_QSTR_write, dest);
    // The load filled dest[0] and dest[1] with the method and its object; the arguments follow
    // from dest[2].
    dest[2] = text;
    qn_call_method_n_kw(1, 0, dest);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(json_dump_obj, 2, json_dump);

// ---------------------------------------------------------------------------------------------------
// Decoding.

typedef struct _json_parser_t {
    // Kept so that parse_error can work out a position; p alone moves.
    const byte *start;
    const byte *p;
    // The input need not end in NUL, so reads are checked against this.
    const byte *end;
    // Reused from one string to the next; parse_string empties it at the first escape.
    vstr_t scratch;  // the text of a string with escapes
} json_parser_t;

// Raises JSONDecodeError "<what>: line L column C (char N)" for the offset pos.
QN_NORETURN static void parse_error(const json_parser_t *ps, qn_rom_error_text_t what, const byte *pos) {
    size_t line = 1;
    const byte *line_start = ps->start;
    for (const byte *q = ps->start; q < pos; q++) {
        if (*q == '\n') {
            line++;
            line_start = q + 1;
        }
    }
    qn_raise_msg_varg(&json_type_JSONDecodeError, QN_ERROR_TEXT("%S: line %d column %d (char %d)"), what, (int)line,
                      (int)(pos - line_start + 1), (int)(pos - ps->start));
}

static void skip_ws(json_parser_t *ps) {
    while (ps->p < ps->end && (*ps->p == ' ' || *ps->p == '\t' || *ps->p == '\n' || *ps->p == '\r')) {
        ps->p++;
    }
}

// The byte at the position, or 0 at the end (NUL itself is never valid outside a string).
static byte peek(const json_parser_t *ps) {
    return ps->p < ps->end ? *ps->p : 0;
}

static bool take_word(json_parser_t *ps, const char *word) {
    size_t n = strlen(word);
    // What follows the word is not looked at: nullx yields None and is then refused by parse as
    // extra data.
    if ((size_t)(ps->end - ps->p) >= n && memcmp(ps->p, word, n) == 0) {
        ps->p += n;
        return true;
    }
    return false;
}

static int hex4(const byte *p) {
    int v = 0;
    for (int i = 0; i < 4; i++) {
        byte c = p[i];
        int d = (c >= '0' && c <= '9') ? c - '0' : ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') ? (c | 0x20) - 'a' + 10 : -1;
        if (d < 0) {
            return -1;
        }
        v = v << 4 | d;
    }
    return v;
}

// \uXXXX at p (the backslash), with a low surrogate following a high one; the code point, or -1.
// A surrogate left alone has no UTF-8 form, so it is refused too.
static int32_t parse_u_escape(json_parser_t *ps, const byte *p) {
    if (ps->end - p < 6) {
        return -1;
    }
    int32_t cp = hex4(p + 2);
    // Ordinary code points are returned as they are, and so is the -1 of hex4 for bad digits,
    // since it is below 0xd800.
    if (cp < 0xd800 || cp > 0xdfff) {
        return cp;
    }
    // A low surrogate cannot come first, and a high one needs twelve bytes in all for both
    // escapes.
    if (cp >= 0xdc00 || ps->end - p < 12 || p[6] != '\\' || p[7] != 'u') {
        return -1;
    }
    int32_t low = hex4(p + 8);
    // A failed hex4 gives -1, which this range test catches as well.
    if (low < 0xdc00 || low > 0xdfff) {
        return -1;
    }
    // d83d and de00 give 0x10000 + (0x3d << 10) + 0x200 = 0x1f600.
    return 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
}

// A string; ps->p is at its opening quote.
// A string value, or an object's key (as_key), which is kept as the interned name when it is one.
static qn_obj_t parse_string(json_parser_t *ps, bool as_key) {
    const byte *open = ps->p++;
    const byte *run = ps->p;
    bool escaped = false;
    for (;;) {
        if (ps->p >= ps->end) {
            parse_error(ps, QN_ERROR_TEXT("Unterminated string starting at"), open);
        }
        byte c = *ps->p;
        if (c == '"') {
            break;
        }
        if (c < 0x20) {
            parse_error(ps, QN_ERROR_TEXT("Invalid control character at"), ps->p);
        }
        if (c != '\\') {
            ps->p++;
            continue;
        }
        if (!escaped) {
            escaped = true;
            vstr_reset(&ps->scratch);
        }
        vstr_add_strn(&ps->scratch, (const char *)run, ps->p - run);
        const byte *esc = ps->p;
        byte e = esc + 1 < ps->end ? esc[1] : 0;
        const char *simple = strchr("\"\\/bfnrt", e);
        if (e != 0 && simple != nullptr) {
            static const char decoded[] = "\"\\/\b\f\n\r\t";
            vstr_add_byte(&ps->scratch, (byte)decoded[simple - "\"\\/bfnrt"]);
            ps->p += 2;
        } else if (e == 'u') {
            int32_t cp = parse_u_escape(ps, esc);
            if (cp < 0) {
                parse_error(ps, QN_ERROR_TEXT("Invalid \\uXXXX escape"), esc + 1);
            }
            vstr_add_char(&ps->scratch, (uint32_t)cp);
            ps->p += cp >= 0x10000 ? 12 : 6;
        } else {
            parse_error(ps, QN_ERROR_TEXT("Invalid \\escape"), esc);
        }
        run = ps->p;
    }
    const byte *close = ps->p++;
    qn_obj_t (*make)(const char *, size_t) = as_key ? qn_obj_new_str_or_name : qn_obj_new_str;
    if (!escaped) {
        return make((const char *)run, close - run);
    }
    vstr_add_strn(&ps->scratch, (const char *)run, close - run);
    return make(ps->scratch.buf, ps->scratch.len);
}

static bool is_digit(const json_parser_t *ps, const byte *q) {
    // The bounds test comes first, so callers may ask about the position just past the input.
    return q < ps->end && *q >= '0' && *q <= '9';
}

static const byte *skip_digits(const json_parser_t *ps, const byte *q) {
    while (is_digit(ps, q)) {
        q++;
    }
    return q;
}

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][-+]?[0-9]+)?, each optional part taken only when complete; an int
// without the fraction and exponent. Null when there is no number here.
static qn_obj_t parse_number(json_parser_t *ps) {
    const byte *q = ps->p;
    if (q < ps->end && *q == '-') {
        q++;
    }
    // Nothing has been consumed yet, so a lone '-' is reported as a missing value at its own
    // position.
    if (!is_digit(ps, q)) {
        return QN_OBJ_NULL;
    }
    // A leading zero stands alone: 012 is read as 0, and the remaining digits then fail in parse.
    q = *q == '0' ? q + 1 : skip_digits(ps, q);
    bool is_float = false;
    // In 1. the point is not taken, so the number is 1 and parse stumbles over the point.
    if (q < ps->end && *q == '.' && is_digit(ps, q + 1)) {
        q = skip_digits(ps, q + 1);
        is_float = true;
    }
    if (q < ps->end && (*q == 'e' || *q == 'E')) {
        // Looks ahead with a pointer of its own, so an exponent without digits leaves q in front
        // of the 'e'.
        const byte *e = q + 1;
        if (e < ps->end && (*e == '+' || *e == '-')) {
            e++;
        }
        if (is_digit(ps, e)) {
            q = skip_digits(ps, e);
            is_float = true;
        }
    }
    const char *text = (const char *)ps->p;
    size_t len = q - ps->p;
    ps->p = q;
    // The form decides the type: 100 is an int, and 1e2 a float.
    return is_float ? qn_parse_num_decimal(text, len, false, false, nullptr) : qn_parse_num_integer(text, len, 10, nullptr);
}

// A scalar, or the start of a container (a new empty list or dict with *opened set). Raises when
// there is no value here.
static qn_obj_t parse_value_start(json_parser_t *ps, bool *opened) {
    *opened = false;
    byte c = peek(ps);
    switch (c) {
        case '"':
            return parse_string(ps, false);
        case '[':
            ps->p++;
            *opened = true;
            return qn_obj_new_list(0, nullptr);
        case '{':
            ps->p++;
            *opened = true;
            return qn_obj_new_dict(0);
        default:
            break;
    }
    if (take_word(ps, "null")) {
        return qn_const_none;
    }
    if (take_word(ps, "true")) {
        return qn_const_true;
    }
    if (take_word(ps, "false")) {
        return qn_const_false;
    }
    if (take_word(ps, "NaN")) {
        return qn_obj_new_float(NAN);
    }
    if (take_word(ps, "Infinity")) {
        return qn_obj_new_float(INFINITY);
    }
    if (take_word(ps, "-Infinity")) {
        return qn_obj_new_float(-INFINITY);
    }
    qn_obj_t num = parse_number(ps);
    if (num == QN_OBJ_NULL) {
        parse_error(ps, QN_ERROR_TEXT("Expecting value"), ps->p);
    }
    return num;
}

// After '{' or ',' in an object: the key and its ':'.
static qn_obj_t parse_key(json_parser_t *ps) {
    skip_ws(ps);
    if (peek(ps) != '"') {
        parse_error(ps, QN_ERROR_TEXT("Expecting property name enclosed in double quotes"), ps->p);
    }
    qn_obj_t key = parse_string(ps, true);
    skip_ws(ps);
    if (peek(ps) != ':') {
        parse_error(ps, QN_ERROR_TEXT("Expecting ':' delimiter"), ps->p);
    }
    ps->p++;
    return key;
}

// The stack holds the open containers, outermost first; a dict with a key waiting for its value has
// the key pushed above it.
static qn_obj_t parse(json_parser_t *ps) {
    qn_obj_t stack = qn_obj_new_list(0, nullptr);
    // Appending may move the items array, so it is read through st each time rather than kept in a
    // pointer.
    qn_obj_list_t *st = (qn_obj_list_t *)QN_OBJ_TO_PTR(stack);
    qn_obj_t value;
    for (;;) {
        skip_ws(ps);
        bool opened;
        value = parse_value_start(ps, &opened);
        if (opened) {
            skip_ws(ps);
            bool is_list = qn_obj_is_type(value, &qn_type_list);
            // The closing bracket is looked for just here, right after the opening one, so a comma
            // in front of it is not accepted later.
            if (peek(ps) != (is_list ? ']' : '}')) {
                qn_obj_list_append(stack, value);
                if (!is_list) {
                    qn_obj_list_append(stack, parse_key(ps));
                }
                continue;  // on to the first item
            }
            ps->p++;  // an empty container is a complete value
        }
        // A complete value: store it into the innermost container, then close as many as end here.
        for (;;) {
            // No open container means that the outermost value is complete, and only white space
            // may follow it.
            if (st->len == 0) {
                skip_ws(ps);
                if (ps->p != ps->end) {
                    parse_error(ps, QN_ERROR_TEXT("Extra data"), ps->p);
                }
                return value;
            }
            // The top is either an open list or a key. Keys are str, so the type tells which, and
            // the dict of a key lies just below it.
            qn_obj_t top = st->items[st->len - 1];
            bool in_list = qn_obj_is_type(top, &qn_type_list);
            if (in_list) {
                qn_obj_list_append(top, value);
            } else {
                // A repeated key overwrites the earlier value, so the last one counts.
                qn_obj_dict_store(st->items[st->len - 2], top, value);
                // The vacated slot is cleared so that the list holds no reference beyond its
                // length.
                st->items[--st->len] = QN_OBJ_NULL;  // the key is used
                top = st->items[st->len - 1];
            }
            skip_ws(ps);
            byte c = peek(ps);
            // After the comma the outer loop demands a value, so [1,] raises "Expecting value" at
            // the bracket.
            if (c == ',') {
                ps->p++;
                if (!in_list) {
                    qn_obj_list_append(stack, parse_key(ps));
                }
                break;  // on to the next item
            }
            if (c != (in_list ? ']' : '}')) {
                parse_error(ps, QN_ERROR_TEXT("Expecting ',' delimiter"), ps->p);
            }
            ps->p++;
            // The closed container is now a finished value itself, and the next round stores it
            // into its parent. For [[1]] the inner list goes into the outer one when it closes,
            // and not when it opens.
            value = top;
            st->items[--st->len] = QN_OBJ_NULL;
        }
    }
}

static qn_obj_t json_loads(qn_obj_t text) {
    size_t len;
    const byte *data;
    if (qn_obj_is_str(text)) {
        data = (const byte *)qn_obj_str_get_data(text, &len);
    } else if (qn_obj_is_type(text, &qn_type_bytes) || qn_obj_is_type(text, &qn_type_bytearray)) {
        qn_buffer_info_t info;
        qn_get_buffer_raise(text, &info, QN_BUF_READ);
        data = (const byte *)info.buf;
        len = info.len;
        // Checked once up front, because parse_string copies bytes into str objects without
        // looking at their encoding.
        if (!qn_utf8_is_valid(data, len)) {
            qn_raise_msg(&qn_type_UnicodeError, QN_ERROR_TEXT("invalid UTF-8 data"));
        }
    } else {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("the JSON object must be str, bytes or bytearray, not %s"),
                          qn_obj_get_type_str(text));
    }
    json_parser_t ps;
    ps.start = data;
    ps.p = data;
    ps.end = data + len;
    vstr_init(&ps.scratch, 16);
    qn_obj_t value = parse(&ps);
    vstr_clear(&ps.scratch);
    return value;
}
static QN_DEFINE_CONST_FUN_OBJ_1(json_loads_obj, json_loads);

static qn_obj_t json_load(qn_obj_t fp) {
    qn_obj_t dest[2];
    qn_load_method(fp, QN_QSTR_read, dest);
    // What read returns goes through the type check of json_loads, so text and binary streams both
    // work.
    return json_loads(qn_call_method_n_kw(0, 0, dest));
}
static QN_DEFINE_CONST_FUN_OBJ_1(json_load_obj, json_load);

static const qn_rom_map_elem_t json_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_json)},
    {QN_ROM_QSTR(QN_QSTR_dump), QN_ROM_PTR(&json_dump_obj)},
    {QN_ROM_QSTR(QN_QSTR_dumps), QN_ROM_PTR(&json_dumps_obj)},
    {QN_ROM_QSTR(QN_QSTR_load), QN_ROM_PTR(&json_load_obj)},
    {QN_ROM_QSTR(QN_QSTR_loads), QN_ROM_PTR(&json_loads_obj)},
    {QN_ROM_QSTR(QN_QSTR_JSONDecodeError), QN_ROM_PTR(&json_type_JSONDecodeError)},
};
QN_DEFINE_MODULE(qn_module_json, json_module_globals_table);
