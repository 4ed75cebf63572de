// The `re` module: compiled-pattern and match objects, match/search, split and sub over str and bytes.
// Relies on the compiler and matcher of extmod/re_prog.h, the string helpers of py/objstr.h and the
// Python stack for the scratch captures of split and sub.
#include "extmod/modre.h"
#include <string.h>
#include "extmod/re_prog.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/pystack.h"
#include "py/runtime.h"

// A compiled pattern: one heap block, the header followed by the program and its code.
typedef struct _qn_obj_re_t {
    qn_obj_base_t base;
    ByteProg re;
} qn_obj_re_t;
static_assert(sizeof(qn_obj_re_t) == 16, "a compiled pattern costs its code plus 16 bytes");

// A match: two byte pointers per group into the subject's bytes (start, end), group 0 the whole match;
// a null start means the group took no part.
typedef struct _qn_obj_match_t {
    qn_obj_base_t base;
    int num_matches;
    qn_obj_t str;
    const byte *caps[];
} qn_obj_match_t;


// ---------------------------------------------------------------------------------------------------
// Subjects, patterns and replacements: str or bytes.

static const byte *text_data(qn_obj_t o, size_t *len) {
    if (!qn_obj_is_str_or_bytes(o)) {
        qn_raise_TypeError_varg(QN_ERROR_TEXT("expected string or bytes-like object, got '%s'"),
                                qn_obj_get_type_str(o));
    }
    return (const byte *)qn_obj_str_get_data(o, len);
}

// A piece of the subject as an object of the subject's kind.
static qn_obj_t new_like(qn_obj_t subject, const byte *data, size_t len) {
    return qn_obj_is_str(subject) ? qn_obj_new_str((const char *)data, len) : qn_obj_new_bytes(data, len);
}

static void subject_init(Subject *s, qn_obj_t subject, const byte *data, size_t len) {
    s->begin_line = data;
    s->begin = data;
    s->end = data + len;
    s->is_str = qn_obj_is_str(subject);
}

// ---------------------------------------------------------------------------------------------------
// Compiling.

static qn_obj_re_t *re_compile_pattern(qn_obj_t pattern) {
    size_t len;
    const byte *re = text_data(pattern, &len);
    bool is_str = qn_obj_is_str(pattern);  // its characters, not its bytes, are the atoms
    int size = re_sizecode(re, len, is_str);
    if (size < 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("regex too complex"));
    }
    qn_obj_re_t *o = (qn_obj_re_t *)qn_obj_malloc_helper(sizeof(qn_obj_re_t) + (size_t)size, &qn_type_re);
    if (!re_compile(re, len, &o->re, size, is_str)) {
        m_free(o);
        qn_raise_ValueError(QN_ERROR_TEXT("Error in regex"));
    }
    return o;
}

// A compiled pattern as given, or one compiled for this call only.
static qn_obj_re_t *as_regex(qn_obj_t o) {
    if (qn_obj_is_type(o, &qn_type_re)) {
        return (qn_obj_re_t *)QN_OBJ_TO_PTR(o);
    }
    return re_compile_pattern(o);
}

// A compiled pattern is returned as it is, as every function here accepts one in place of a string.
static qn_obj_t re_compile_fun(size_t n_args, const qn_obj_t *args) {
    (void)n_args;  // flags are accepted and ignored
    return QN_OBJ_FROM_PTR(as_regex(args[0]));
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(re_compile_obj, 1, 2, re_compile_fun);

// Pointers into the middle of a heap block do not keep it alive: code that holds only those while the
// heap may be collected calls this afterwards with the object itself, which keeps that live until here.
static inline void keep_alive(const void *obj) {
    __asm__ volatile("" : : "g"(obj) : "memory");
}

// Runs the program of self over s from its search entry or, anchored, from its SAVE 0. A pattern compiled
// for this call alone must survive a collection made by a background callback while it is matched.
static bool re_run(qn_obj_re_t *self, bool anchored, const Subject *s, const byte **caps, int ncaps) {
    bool found = re_exec(anchored ? re_prog_match_start(&self->re) : self->re.insts, s, caps, ncaps);
    keep_alive(self);
    return found;
}

// ---------------------------------------------------------------------------------------------------
// Match objects.

static qn_obj_match_t *match_alloc(int num_matches, qn_obj_t subject) {
    size_t caps_bytes = 2 * (size_t)num_matches * sizeof(const byte *);
    qn_obj_match_t *m = (qn_obj_match_t *)qn_obj_malloc_helper(sizeof(qn_obj_match_t) + caps_bytes, &qn_type_match);
    m->num_matches = num_matches;
    m->str = subject;
    memset(m->caps, 0, caps_bytes);
    return m;
}

static qn_obj_match_t *as_match(qn_obj_t o) {
    return (qn_obj_match_t *)QN_OBJ_TO_PTR(o);
}

static void match_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    (void)kind;
    qn_printf(print, "<match num=%d>", as_match(self_in)->num_matches);
}

// Group number n of a match, range-checked (IndexError carrying n).
static int match_group_index(qn_obj_match_t *m, qn_obj_t n_in) {
    qn_int_t n = qn_obj_get_int(n_in);
    if (n < 0 || n >= m->num_matches) {
        qn_raise_type_arg(&qn_type_IndexError, n_in);
    }
    return (int)n;
}

static qn_obj_t match_group_value(qn_obj_match_t *m, int n) {
    const byte *start = m->caps[2 * n];
    if (start == nullptr) {
        return qn_const_none;
    }
    return new_like(m->str, start, (size_t)(m->caps[2 * n + 1] - start));
}

static qn_obj_t match_group(qn_obj_t self_in, qn_obj_t n_in) {
    qn_obj_match_t *m = as_match(self_in);
    return match_group_value(m, match_group_index(m, n_in));
}
static QN_DEFINE_CONST_FUN_OBJ_2(match_group_obj, match_group);

static qn_obj_t match_groups(qn_obj_t self_in) {
    qn_obj_match_t *m = as_match(self_in);
    if (m->num_matches <= 1) {
        return qn_const_empty_tuple;
    }
    qn_obj_tuple_t *t = (qn_obj_tuple_t *)QN_OBJ_TO_PTR(qn_obj_new_tuple((size_t)m->num_matches - 1, nullptr));
    for (int i = 1; i < m->num_matches; i++) {
        t->items[i - 1] = match_group_value(m, i);
    }
    return QN_OBJ_FROM_PTR(t);
}
static QN_DEFINE_CONST_FUN_OBJ_1(match_groups_obj, match_groups);

// Start and end of group n (argument 1, default 0): byte offsets, or character indices for a str;
// (-1, -1) for a group that took no part.
static void match_span_values(size_t n_args, const qn_obj_t *args, qn_obj_t *span) {
    qn_obj_match_t *m = as_match(args[0]);
    int n = n_args > 1 ? match_group_index(m, args[1]) : 0;
    const byte *start = m->caps[2 * n];
    if (start == nullptr) {
        span[0] = span[1] = QN_OBJ_NEW_SMALL_INT(-1);
        return;
    }
    size_t len;
    const byte *data = text_data(m->str, &len);
    size_t s = (size_t)(start - data), e = (size_t)(m->caps[2 * n + 1] - data);
    if (qn_obj_is_str(m->str)) {
        e = qn_utf8_charlen(data, e);
        s = qn_utf8_charlen(data, s);
    }
    span[0] = qn_obj_new_int_from_uint((qn_uint_t)s);
    span[1] = qn_obj_new_int_from_uint((qn_uint_t)e);
}

static qn_obj_t match_span(size_t n_args, const qn_obj_t *args) {
    qn_obj_t span[2];
    match_span_values(n_args, args, span);
    return qn_obj_new_tuple(2, span);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(match_span_obj, 1, 2, match_span);

static qn_obj_t match_start(size_t n_args, const qn_obj_t *args) {
    qn_obj_t span[2];
    match_span_values(n_args, args, span);
    return span[0];
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(match_start_obj, 1, 2, match_start);

static qn_obj_t match_end(size_t n_args, const qn_obj_t *args) {
    qn_obj_t span[2];
    match_span_values(n_args, args, span);
    return span[1];
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(match_end_obj, 1, 2, match_end);

static const qn_rom_map_elem_t match_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR_group), QN_ROM_PTR(&match_group_obj)},
    {QN_ROM_QSTR(QN_QSTR_groups), QN_ROM_PTR(&match_groups_obj)},
    {QN_ROM_QSTR(QN_QSTR_span), QN_ROM_PTR(&match_span_obj)},
    {QN_ROM_QSTR(QN_QSTR_start), QN_ROM_PTR(&match_start_obj)},
    {QN_ROM_QSTR(QN_QSTR_end), QN_ROM_PTR(&match_end_obj)},
};
static QN_DEFINE_CONST_DICT(match_locals_dict, match_locals_dict_table);

QN_DEFINE_CONST_OBJ_TYPE(qn_type_match, QN_QSTR_match, QN_TYPE_FLAG_NONE, print, match_print, locals_dict,
                         &match_locals_dict);

// ---------------------------------------------------------------------------------------------------
// match and search.

// Moves the subject's bounds to pos and endpos (clamped; character indices for a str subject).
static void subject_set_bounds(Subject *s, qn_obj_t subject, size_t n_args, const qn_obj_t *args) {
    const byte *data = s->begin_line;
    size_t len = (size_t)(s->end - data);
    bool is_str = qn_obj_is_str(subject);
    qn_int_t n = (qn_int_t)(is_str ? qn_utf8_charlen(data, len) : len);
    qn_int_t pos = qn_obj_get_int(args[0]);
    pos = pos < 0 ? 0 : pos > n ? n : pos;
    qn_int_t endpos = n;
    if (n_args > 1) {
        endpos = qn_obj_get_int(args[1]);
        endpos = endpos < pos ? pos : endpos > n ? n : endpos;
    }
    s->begin = is_str ? qn_utf8_offset(data, len, (size_t)pos) : data + pos;
    s->end = is_str ? qn_utf8_offset(data, len, (size_t)endpos) : data + endpos;
}

static qn_obj_t re_match_search(size_t n_args, const qn_obj_t *args, bool anchored) {
    bool compiled = qn_obj_is_type(args[0], &qn_type_re);
    qn_obj_re_t *self = as_regex(args[0]);
    qn_obj_t subject = args[1];
    size_t len;
    const byte *data = text_data(subject, &len);
    Subject s;
    subject_init(&s, subject, data, len);
    if (compiled && n_args > 2) {  // for a pattern string the extra arguments are flags, ignored
        subject_set_bounds(&s, subject, n_args - 2, args + 2);
    }
    qn_obj_match_t *m = match_alloc(self->re.sub + 1, subject);
    if (!re_run(self, anchored, &s, m->caps, 2 * m->num_matches)) {
        m_free(m);
        return qn_const_none;
    }
    return QN_OBJ_FROM_PTR(m);
}

static qn_obj_t re_match(size_t n_args, const qn_obj_t *args) {
    return re_match_search(n_args, args, true);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(re_match_obj, 2, 4, re_match);

static qn_obj_t re_search(size_t n_args, const qn_obj_t *args) {
    return re_match_search(n_args, args, false);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(re_search_obj, 2, 4, re_search);

// ---------------------------------------------------------------------------------------------------
// split and sub: repeated searches over what is left of the subject, captures kept on the Python stack.

// The next non-empty match at or after s->begin, into caps; false at no match or an empty one.
static bool next_match(qn_obj_re_t *self, const Subject *s, const byte **caps, int ncaps) {
    memset(caps, 0, (size_t)ncaps * sizeof(const byte *));
    return re_run(self, false, s, caps, ncaps) && caps[0] != caps[1];
}

static qn_obj_t re_split(size_t n_args, const qn_obj_t *args) {
    qn_obj_re_t *self = as_regex(args[0]);
    qn_obj_t subject = args[1];
    size_t len;
    const byte *data = text_data(subject, &len);
    qn_int_t maxsplit = n_args > 2 ? qn_obj_get_int(args[2]) : 0;  // a fourth argument (flags) is ignored
    Subject s;
    subject_init(&s, subject, data, len);
    qn_obj_t pieces = qn_obj_new_list(0, nullptr);
    int ncaps = 2 * (self->re.sub + 1);
    const byte **caps = (const byte **)qn_pystack_alloc((size_t)ncaps * sizeof(const byte *));
    while (next_match(self, &s, caps, ncaps)) {
        qn_obj_list_append(pieces, new_like(subject, s.begin, (size_t)(caps[0] - s.begin)));
        if (self->re.sub > 0) {
            qn_raise_NotImplementedError(QN_ERROR_TEXT("splitting with sub-captures"));
        }
        s.begin = caps[1];
        if (maxsplit > 0 && --maxsplit == 0) {
            break;
        }
    }
    qn_obj_list_append(pieces, new_like(subject, s.begin, (size_t)(s.end - s.begin)));
    qn_pystack_free(caps);
    return pieces;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(re_split_obj, 2, 4, re_split);
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(re_split_method_obj, 2, 3, re_split);

// Reads the decimal group number at *p, saturating so that no count of digits can overflow it.
static qn_int_t parse_group_number(const byte **p, const byte *end) {
    qn_int_t n = 0;
    for (; *p < end && **p >= '0' && **p <= '9'; (*p)++) {
        qn_int_t d = **p - '0';
        n = n > (QN_SMALL_INT_MAX - d) / 10 ? QN_SMALL_INT_MAX : n * 10 + d;
    }
    return n;
}

static bool is_digit_at(const byte *p, const byte *end) {
    return p < end && *p >= '0' && *p <= '9';
}

// Appends the replacement text repl for match m: \N and \g<N> insert group N, \\ a backslash; a
// backslash before any other byte is dropped.
static void sub_expand(vstr_t *out, qn_obj_t repl, qn_obj_match_t *m) {
    size_t repl_len;
    const byte *r = text_data(repl, &repl_len);
    const byte *end = r + repl_len;
    while (r < end) {
        byte c = *r++;
        if (c != '\\') {
            vstr_add_byte(out, c);
            continue;
        }
        if (r >= end) {
            break;
        }
        bool angle = *r == 'g' && end - r >= 2 && r[1] == '<';
        if (angle) {
            r += 2;  // without digits the `\g<` is dropped
            if (!is_digit_at(r, end)) {
                continue;
            }
        } else if (!is_digit_at(r, end)) {
            if (*r == '\\') {
                vstr_add_byte(out, '\\');
                r++;
            }
            continue;
        }
        qn_int_t n = parse_group_number(&r, end);
        if (angle && r < end && *r == '>') {
            r++;
        }
        if (n >= m->num_matches) {
            qn_raise_type_arg(&qn_type_IndexError, QN_OBJ_NEW_SMALL_INT(n));
        }
        const byte *start = m->caps[2 * n];
        if (start != nullptr) {
            vstr_add_strn(out, (const char *)start, (size_t)(m->caps[2 * n + 1] - start));
        }
    }
    keep_alive(QN_OBJ_TO_PTR(repl));  // a function's result is held by nothing else while the output grows
}

// A heap copy of a scratch match, for a replacement function, which may keep what it is given.
static qn_obj_t match_copy(const qn_obj_match_t *scratch) {
    qn_obj_match_t *m = match_alloc(scratch->num_matches, scratch->str);
    memcpy(m->caps, scratch->caps, 2 * (size_t)scratch->num_matches * sizeof(const byte *));
    return QN_OBJ_FROM_PTR(m);
}

static qn_obj_t re_sub(size_t n_args, const qn_obj_t *args) {
    qn_obj_re_t *self = as_regex(args[0]);
    qn_obj_t repl = args[1];
    qn_obj_t subject = args[2];
    qn_int_t count = n_args > 3 ? qn_obj_get_int(args[3]) : 0;  // a fifth argument (flags) is ignored
    size_t len;
    const byte *data = text_data(subject, &len);
    Subject s;
    subject_init(&s, subject, data, len);
    bool repl_is_fun = qn_obj_is_callable(repl);
    int num_matches = self->re.sub + 1;
    size_t caps_bytes = 2 * (size_t)num_matches * sizeof(const byte *);
    qn_obj_match_t *m = (qn_obj_match_t *)qn_pystack_alloc(sizeof(qn_obj_match_t) + caps_bytes);
    m->base.type = &qn_type_match;
    m->num_matches = num_matches;
    m->str = subject;
    vstr_t out;
    bool matched = false;
    while (next_match(self, &s, m->caps, 2 * num_matches)) {
        if (!matched) {
            vstr_init(&out, len);
            matched = true;
        }
        vstr_add_strn(&out, (const char *)s.begin, (size_t)(m->caps[0] - s.begin));
        qn_obj_t text = repl_is_fun ? qn_call_function_1(repl, match_copy(m)) : repl;
        sub_expand(&out, text, m);
        s.begin = m->caps[1];
        if (count > 0 && --count == 0) {
            break;
        }
    }
    qn_pystack_free(m);
    if (!matched) {
        return subject;
    }
    vstr_add_strn(&out, (const char *)s.begin, (size_t)(s.end - s.begin));
    return qn_obj_is_str(subject) ? qn_obj_new_str_from_vstr(&out) : qn_obj_new_bytes_from_vstr(&out);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(re_sub_obj, 3, 5, re_sub);

// ---------------------------------------------------------------------------------------------------
// The compiled-pattern type and the module.

static void re_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    (void)kind;
    qn_printf(print, "<re %p>", QN_OBJ_TO_PTR(self_in));
}

static const qn_rom_map_elem_t re_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR_match), QN_ROM_PTR(&re_match_obj)},
    {QN_ROM_QSTR(QN_QSTR_search), QN_ROM_PTR(&re_search_obj)},
    {QN_ROM_QSTR(QN_QSTR_split), QN_ROM_PTR(&re_split_method_obj)},
    {QN_ROM_QSTR(QN_QSTR_sub), QN_ROM_PTR(&re_sub_obj)},
};
static QN_DEFINE_CONST_DICT(re_locals_dict, re_locals_dict_table);

QN_DEFINE_CONST_OBJ_TYPE(qn_type_re, QN_QSTR_re, QN_TYPE_FLAG_NONE, print, re_print, locals_dict, &re_locals_dict);

static const qn_rom_map_elem_t re_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_re)},
    {QN_ROM_QSTR(QN_QSTR_compile), QN_ROM_PTR(&re_compile_obj)},
    {QN_ROM_QSTR(QN_QSTR_match), QN_ROM_PTR(&re_match_obj)},
    {QN_ROM_QSTR(QN_QSTR_search), QN_ROM_PTR(&re_search_obj)},
    {QN_ROM_QSTR(QN_QSTR_sub), QN_ROM_PTR(&re_sub_obj)},
    {QN_ROM_QSTR(QN_QSTR_split), QN_ROM_PTR(&re_split_obj)},
};
QN_DEFINE_MODULE(qn_module_re, re_module_globals_table);
