// collections.namedtuple: makes a heap type derived from tuple whose instances are tuples with that type,
// fields read through properties (so Python subclasses find them too), _fields, _asdict, _replace, _make.
// Relies on py/modcollections.h, py/objtuple.h, py/objtype.h (native bases) and py/runtime.h.
#include <string.h>
#include "py/map.h"
#include "py/modcollections.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"

// The slots every named-tuple type has, in this order (their index bytes are 1..NT_SLOTS).
#define NT_SLOTS (8)

// A type object with two extra words behind it. The type comes first, so a pointer to the type is
// also a pointer to this record; nt_type_of and namedtuple_make_new depend on that when they cast.
typedef struct _namedtuple_type_t {
    qn_obj_type_n_t<NT_SLOTS> type;
    // Position i here is position i in an instance, so index lookups, printing and _asdict pair
    // the two by index alone.
    qn_obj_t fields;    // tuple of the field names as interned-string words
    // Aligned to the end of fields: with fields (a, b, c) and defaults (8, 9), b gets 8 and c gets
    // 9. An empty tuple, not None or null, stands for no defaults, so readers can use its length
    // directly.
    qn_obj_t defaults;  // tuple of the defaults of the last fields (may be empty)
} namedtuple_type_t;

// The cast holds only for an object whose own type was made by collections_namedtuple. An instance
// of a Python subclass has a different type, so the methods go through native_of first.
static const namedtuple_type_t *nt_type_of(qn_obj_t tuple) {
    return (const namedtuple_type_t *)qn_obj_get_type(tuple);
}

static const qn_obj_tuple_t *tuple_of(qn_obj_t o) {
    return (const qn_obj_tuple_t *)QN_OBJ_TO_PTR(o);
}

// The named tuple behind self: self, or the native part of an instance of a Python subclass.
static qn_obj_t native_of(qn_obj_t self) {
    // A null result means self has no tuple part at all, as when a method taken from the type is
    // called with an unrelated object; that raises TypeError.
    qn_obj_t native = qn_obj_cast_to_native_base(self, &qn_type_tuple);
    if (native == QN_NULL_OBJ) {
        qn_raise_TypeError(nullptr);
    }
    qn_obj_assert_native_inited(native);
    return native;
}

static const qn_obj_tuple_t *fields_of(const namedtuple_type_t *type) {
    return tuple_of(type->fields);
}

// ---------------------------------------------------------------------------------------------------
// Field access: a property per field whose getter is a small callable holding the field's position.

typedef struct _field_getter_t {
    qn_obj_base_t base;
    size_t index;
} field_getter_t;

// Called by the property with the instance as its one argument; the field's position comes from
// the getter object itself, so one function serves all fields.
static qn_obj_t field_getter_call(qn_obj_t self_in, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 1, 1, false);
    const qn_obj_tuple_t *t = tuple_of(native_of(args[0]));
    size_t index = ((const field_getter_t *)QN_OBJ_TO_PTR(self_in))->index;
    // native_of checks for a tuple base, not for the type this getter was made for, so the
    // position is checked against the length of the tuple actually passed.
    if (index >= t->len) {
        qn_raise_TypeError(nullptr);
    }
    return t->items[index];
}

QN_DEFINE_CONST_OBJ_TYPE_STATIC(field_getter_type, QN_QSTR_function, QN_TYPE_FLAG_NONE, call, field_getter_call);

// Builds two objects: the getter that remembers the position, and the property that wraps it for
// the type's member table.
static qn_obj_t new_field_property(size_t index) {
    field_getter_t *getter = qn_obj_malloc(field_getter_t, &field_getter_type);
    getter->index = index;
    qn_obj_property_t *p = qn_obj_malloc(qn_obj_property_t, &qn_type_property);
    p->proxy[0] = QN_OBJ_FROM_PTR(getter);
    // None in both remaining places leaves the property with a getter alone, so a field can be
    // read but not assigned or deleted.
    p->proxy[1] = qn_const_none;
    p->proxy[2] = qn_const_none;
    return QN_OBJ_FROM_PTR(p);
}

// ---------------------------------------------------------------------------------------------------
// Slots of a named-tuple type.

static qn_int_t field_index(const namedtuple_type_t *type, qn_obj_t name) {
    const qn_obj_tuple_t *fields = fields_of(type);
    for (size_t i = 0; i < fields->len; i++) {
        if (fields->items[i] == name) {
            return (qn_int_t)i;
        }
    }
    return -1;
}

// Fills the instance in three passes: positional values, then keywords, then defaults. A slot that
// is still null counts as not yet given, which is how the later passes detect clashes and gaps, so
// the slots past the positional ones must start out null.
static qn_obj_t namedtuple_make_new(const qn_obj_type_t *type_in, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    const namedtuple_type_t *type = (const namedtuple_type_t *)type_in;
    const qn_obj_tuple_t *fields = fields_of(type);
    size_t n = fields->len;
    // Must come before the copy below, since the new tuple has room for exactly n items.
    if (n_args > n) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("%q() takes %d positional arguments but %d were given"),
                          (qstr)type_in->name, (int)n, (int)n_args);
    }
    qn_obj_tuple_t *t = (qn_obj_tuple_t *)qn_obj_malloc_helper(sizeof(qn_obj_tuple_t) + n * sizeof(qn_obj_t), type_in);
    t->len = n;
    memcpy(t->items, args, n_args * sizeof(qn_obj_t));
    for (size_t i = 0; i < n_kw; i++) {
        // Keywords follow the positional values as name, value pairs. With n_args 1 and n_kw 2,
        // the names are at args[1] and args[3] and their values at args[2] and args[4].
        qn_obj_t key = args[n_args + 2 * i];
        qn_int_t at = field_index(type, key);
        if (at < 0) {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("unexpected keyword argument '%q'"),
                              QN_OBJ_QSTR_VALUE(key));
        }
        // Catches a field already set by position as well as the same keyword given twice.
        if (t->items[at] != QN_NULL_OBJ) {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("got multiple values for argument '%q'"),
                              QN_OBJ_QSTR_VALUE(key));
        }
        t->items[at] = args[n_args + 2 * i + 1];
    }
    const qn_obj_tuple_t *defaults = tuple_of(type->defaults);
    for (size_t i = 0; i < n; i++) {
        if (t->items[i] != QN_NULL_OBJ) {
            continue;
        }
        // Written as a sum because the sizes are unsigned and n - defaults->len - i could wrap.
        // For n = 3 and two defaults, field 0 gives 0 + 2 < 3 and is missing; field 1 takes
        // defaults item 1 + 2 - 3 = 0 and field 2 takes item 1.
        if (i + defaults->len < n) {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("missing required argument '%q'"),
                              QN_OBJ_QSTR_VALUE(fields->items[i]));
        }
        t->items[i] = defaults->items[i + defaults->len - n];
    }
    return QN_OBJ_FROM_PTR(t);
}

static void namedtuple_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    // JSON has no form for field names here, so the value is written just as the tuple printer
    // writes it.
    if (kind == PRINT_JSON) {
        qn_obj_tuple_print(print, self_in, kind);
        return;
    }
    const qn_obj_tuple_t *t = tuple_of(self_in);
    const qn_obj_tuple_t *fields = fields_of(nt_type_of(self_in));
    // Gives the constructor form: a type P with fields x and y holding 1 and 'a' prints as P(x=1,
    // y='a'), and a type without fields prints as P().
    qn_printf(print, "%q(", (qstr)qn_obj_get_type(self_in)->name);
    for (size_t i = 0; i < t->len; i++) {
        qn_printf(print, i == 0 ? "%q=" : ", %q=", QN_OBJ_QSTR_VALUE(fields->items[i]));
        qn_obj_print_helper(print, t->items[i], PRINT_REPR);
    }
    qn_print_str(print, ")");
}

// ---------------------------------------------------------------------------------------------------
// Methods (shared by every named-tuple type through its member table).

static qn_obj_t namedtuple_asdict(qn_obj_t self_in) {
    qn_obj_t native = native_of(self_in);
    const qn_obj_tuple_t *t = tuple_of(native);
    const qn_obj_tuple_t *fields = fields_of(nt_type_of(native));
    qn_obj_t dict = qn_obj_new_dict(t->len);
    for (size_t i = 0; i < t->len; i++) {
        qn_obj_dict_store(dict, fields->items[i], t->items[i]);
    }
    return dict;
}
static QN_DEFINE_CONST_FUN_OBJ_1(namedtuple_asdict_obj, namedtuple_asdict);

// _replace(**changes): a new named tuple of the same type with the named fields changed.
static qn_obj_t namedtuple_replace(size_t n_args, const qn_obj_t *args, qn_map_t *kw) {
    // n_args counts self, so 1 means that no positional argument was given.
    if (n_args != 1) {
        qn_raise_TypeError(QN_ERROR_TEXT("_replace() takes no positional arguments"));
    }
    qn_obj_t native = native_of(args[0]);
    const namedtuple_type_t *type = nt_type_of(native);
    const qn_obj_tuple_t *t = tuple_of(native);
    // The changes go into a fresh copy, so self stays intact even when a later keyword turns out
    // to be unknown and raises.
    qn_obj_tuple_t *r = (qn_obj_tuple_t *)qn_obj_malloc_helper(sizeof(qn_obj_tuple_t) + t->len * sizeof(qn_obj_t),
                                                               qn_obj_get_type(native));
    r->len = t->len;
    memcpy(r->items, t->items, t->len * sizeof(qn_obj_t));
    // The keyword map is a table with gaps, so the walk covers its allocated size and skips
    // unfilled slots. A null map means no changes, and the result is then a plain copy.
    for (size_t i = 0; kw != nullptr && i < kw->alloc; i++) {
        if (!qn_map_slot_is_filled(kw, i)) {
            continue;
        }
        qn_int_t at = field_index(type, kw->table[i].key);
        if (at < 0) {
            qn_raise_msg_varg(&qn_type_ValueError, QN_ERROR_TEXT("Got unexpected field name: '%q'"),
                              QN_OBJ_QSTR_VALUE(kw->table[i].key));
        }
        r->items[at] = kw->table[i].value;
    }
    return QN_OBJ_FROM_PTR(r);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(namedtuple_replace_obj, 1, namedtuple_replace);

// _make(iterable), a class method: cls(*iterable).
static qn_obj_t namedtuple_make(qn_obj_t cls, qn_obj_t iterable) {
    size_t len;
    qn_obj_t *items;
    qn_obj_t list = qn_obj_new_list(0, nullptr);
    qn_obj_list_extend(list, iterable);
    qn_obj_list_get(list, &len, &items);
    return qn_call_function_n_kw(cls, len, 0, items);
}
static QN_DEFINE_CONST_FUN_OBJ_2(namedtuple_make_fun_obj, namedtuple_make);
// The classmethod wrapper makes the type arrive as the first argument, whether _make is reached
// through the type or an instance.
static const qn_obj_static_class_method_t namedtuple_make_obj = {{&qn_type_classmethod},
                                                                 QN_ROM_PTR(&namedtuple_make_fun_obj)};

// ---------------------------------------------------------------------------------------------------
// namedtuple() itself.

static bool is_keyword(const char *s, size_t len) {
    static const char *const keywords[] = {
        "False", "None",   "True",    "and",      "as",     "assert", "async", "await",  "break",
        "class", "continue", "def",   "del",      "elif",   "else",   "except", "finally", "for",
        "from",  "global", "if",      "import",   "in",     "is",     "lambda", "nonlocal", "not",
        "or",    "pass",   "raise",   "return",   "try",    "while",  "with",   "yield",
    };
    for (const char *k : keywords) {
        if (strlen(k) == len && memcmp(k, s, len) == 0) {
            return true;
        }
    }
    return false;
}

// Asks the string's own isidentifier method, so name must already be a string. An empty string
// gives false, and callers rely on that before they look at the first byte. Keywords pass this
// test and need is_keyword as well.
static bool is_identifier(qn_obj_t name) {
    qn_obj_t dest[2];
    qn_load_method(name, QN_QSTR_isidentifier, dest);
    return qn_call_method_n_kw(0, 0, dest) == qn_const_true;
}

// Raised for type names and field names alike, keywords included, since they are refused with the
// same message.
QN_NORETURN static void bad_name(qn_obj_t name) {
    qn_raise_msg_varg(&qn_type_ValueError,
                      QN_ERROR_TEXT("Type names and field names must be valid identifiers: '%s'"),
                      qn_obj_str_get_str(name));
}

// The field names as a list of strings: a string is split at commas and white space.
static qn_obj_t field_name_list(qn_obj_t field_names) {
    qn_obj_t list = qn_obj_new_list(0, nullptr);
    // Strings are handled apart because they are iterable too: extending the list with "ab" would
    // give the fields a and b.
    if (!qn_obj_is_str(field_names)) {
        qn_obj_list_extend(list, field_names);
        return list;
    }
    GET_STR_DATA_LEN(field_names, data, len);
    for (size_t i = 0; i < len;) {
        // Skips a whole run of separators, so "x, y" and "x,,y" both give x and y.
        while (i < len && (data[i] == ',' || data[i] == ' ' || data[i] == '\t' || data[i] == '\n')) {
            i++;
        }
        size_t start = i;
        while (i < len && !(data[i] == ',' || data[i] == ' ' || data[i] == '\t' || data[i] == '\n')) {
            i++;
        }
        // False when trailing separators have brought the scan to the end, so that no empty name
        // is added.
        if (i > start) {
            qn_obj_list_append(list, qn_obj_new_str((const char *)data + start, i - start));
        }
    }
    return list;
}

// Checks (or, with rename, replaces) each name and turns it into an interned-string word.
static qn_obj_t checked_fields(qn_obj_t names_list, bool rename) {
    size_t n;
    qn_obj_t *names;
    qn_obj_list_get(names_list, &n, &names);
    qn_obj_t fields = qn_obj_new_tuple(n, nullptr);
    qn_obj_tuple_t *f = (qn_obj_tuple_t *)QN_OBJ_TO_PTR(fields);
    for (size_t i = 0; i < n; i++) {
        qn_obj_t name = names[i];
        if (!qn_obj_is_str(name)) {
            name = qn_call_function_1(QN_OBJ_FROM_PTR(&qn_type_str), name);  // as CPython: names by their str()
        }
        GET_STR_DATA_LEN(name, data, len);
        // The order matters: an empty name fails is_identifier, so data[0] is not examined for it.
        bool ok = is_identifier(name) && !is_keyword((const char *)data, len) && data[0] != '_';
        // A null word marks a name that failed the checks above. A duplicate keeps its word, which
        // lets the error branch tell the two cases apart.
        qn_obj_t word = ok ? QN_OBJ_NEW_QSTR(qn_obj_str_get_qstr(name)) : QN_NULL_OBJ;
        // Compares with the fields already accepted, so the second of two equal names is the one
        // refused or renamed.
        for (size_t k = 0; ok && k < i; k++) {
            ok = f->items[k] != word;
        }
        if (!ok) {
            if (!rename) {
                if (len != 0 && data[0] == '_' && is_identifier(name)) {
                    qn_raise_msg_varg(&qn_type_ValueError,
                                      QN_ERROR_TEXT("Field names cannot start with an underscore: '%s'"),
                                      qn_obj_str_get_str(name));
                }
                if (word != QN_NULL_OBJ) {
                    qn_raise_msg_varg(&qn_type_ValueError, QN_ERROR_TEXT("Encountered duplicate field name: '%s'"),
                                      qn_obj_str_get_str(name));
                }
                bad_name(name);
            }
            vstr_t v;
            vstr_init(&v, 8);
            // Built from the position, so two replacements cannot be equal. Nor can one match an
            // accepted name, because those may not start with an underscore.
            vstr_printf(&v, "_%u", (unsigned)i);
            word = QN_OBJ_NEW_QSTR(qstr_from_strn(v.buf, v.len));
            vstr_clear(&v);
        }
        f->items[i] = word;
    }
    return fields;
}

// Builds the type in stages: check the type name, settle the fields, match the defaults to them,
// fill the member table, then set the slots. The arguments are checked before the type object is
// allocated.
static qn_obj_t collections_namedtuple(size_t n_args, const qn_obj_t *args, qn_map_t *kw) {
    // Both names must be given by position; args[0] and args[1] are read directly below on the
    // strength of this.
    if (n_args != 2) {
        qn_raise_TypeError(QN_ERROR_TEXT("namedtuple() takes 2 positional arguments"));
    }
    // Indexes into vals, so the order must be that of the allowed table.
    enum { ARG_typename, ARG_field_names, ARG_rename, ARG_defaults, ARG_module };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_typename, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_field_names, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_rename, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
        {QN_QSTR_defaults, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_module, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_obj = QN_OBJ_NULL}},  // accepted, not used
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args, args, kw, QN_ARRAY_SIZE(allowed), allowed, vals);
    bool rename = vals[ARG_rename].u_bool;
    qn_obj_t defaults_in = vals[ARG_defaults].u_obj;
    qn_obj_t type_name = args[0];
    if (!qn_obj_is_str(type_name)) {
        qn_raise_TypeError(QN_ERROR_TEXT("Type names and field names must be strings"));
    }
    GET_STR_DATA_LEN(type_name, tn, tn_len);
    if (!is_identifier(type_name) || is_keyword((const char *)tn, tn_len)) {
        bad_name(type_name);
    }
    qn_obj_t fields = checked_fields(field_name_list(args[1]), rename);
    size_t n_fields = tuple_of(fields)->len;
    qn_obj_t defaults = qn_const_empty_tuple;
    if (defaults_in != qn_const_none) {
        // Going through the tuple constructor accepts an iterable of defaults and fixes its length
        // before it is compared with the fields.
        defaults = qn_call_function_1(QN_OBJ_FROM_PTR(&qn_type_tuple), defaults_in);
        // Both subtractions that depend on it, first_default below and the defaults index in
        // namedtuple_make_new, would wrap if there were more defaults than fields.
        if (tuple_of(defaults)->len > n_fields) {
            qn_raise_TypeError(QN_ERROR_TEXT("Got more default values than field names"));
        }
    }

    // The member table: a property per field, then the class attributes and the shared methods.
    qn_obj_t locals = qn_obj_new_dict(n_fields + 7);
    qn_obj_t field_defaults = qn_obj_new_dict(tuple_of(defaults)->len);
    for (size_t i = 0; i < n_fields; i++) {
        qn_obj_t name = tuple_of(fields)->items[i];
        qn_obj_dict_store(locals, name, new_field_property(i));
        // With 3 fields and 2 defaults this is 1, so field 1 is recorded with defaults item 0 and
        // field 2 with item 1, the same pairing namedtuple_make_new uses.
        size_t first_default = n_fields - tuple_of(defaults)->len;
        if (i >= first_default) {
            qn_obj_dict_store(field_defaults, name, tuple_of(defaults)->items[i - first_default]);
        }
    }
    qn_obj_dict_store(locals, QN_OBJ_NEW_QSTR(QN_QSTR__fields), fields);
    qn_obj_dict_store(locals, QN_OBJ_NEW_QSTR(QN_QSTR__field_defaults), field_defaults);
    qn_obj_dict_store(locals, QN_OBJ_NEW_QSTR(QN_QSTR__asdict), QN_OBJ_FROM_PTR(&namedtuple_asdict_obj));
    qn_obj_dict_store(locals, QN_OBJ_NEW_QSTR(QN_QSTR__replace), QN_OBJ_FROM_PTR(&namedtuple_replace_obj));
    qn_obj_dict_store(locals, QN_OBJ_NEW_QSTR(QN_QSTR__make), QN_OBJ_FROM_PTR(&namedtuple_make_obj));
    qn_obj_dict_store(locals, QN_OBJ_NEW_QSTR(QN_QSTR_count), QN_OBJ_FROM_PTR(&qn_obj_tuple_count_obj));
    qn_obj_dict_store(locals, QN_OBJ_NEW_QSTR(QN_QSTR_index), QN_OBJ_FROM_PTR(&qn_obj_tuple_index_obj));

    // Allocated as an instance of type, which makes the result a class that can be called and
    // subclassed. The size is that of the whole record, so the two words after the type are
    // included.
    namedtuple_type_t *nt = (namedtuple_type_t *)qn_obj_malloc_helper(sizeof(namedtuple_type_t), &qn_type_type);
    qn_obj_type_t *t = (qn_obj_type_t *)nt;
    // Equality answers tuples too; fields are properties, so attribute access takes the slow path.
    t->flags = QN_TYPE_FLAG_EQ_ANY_TYPE | QN_TYPE_FLAG_SPECIAL_ACCESSORS;
    t->name = qn_obj_str_get_qstr(type_name);
    // The last argument is the slot's index, which must be distinct for each slot and no greater
    // than NT_SLOTS. Adding a slot means raising NT_SLOTS too, since it sets the room reserved in
    // namedtuple_type_t.
    QN_OBJ_TYPE_SET_SLOT(t, make_new, namedtuple_make_new, 1);
    QN_OBJ_TYPE_SET_SLOT(t, print, namedtuple_print, 2);
    // From here to iter the slots are tuple's own functions: an instance has the same layout as a
    // tuple, so they work on it unchanged.
    QN_OBJ_TYPE_SET_SLOT(t, unary_op, qn_obj_tuple_unary_op, 3);
    QN_OBJ_TYPE_SET_SLOT(t, binary_op, qn_obj_tuple_binary_op, 4);
    QN_OBJ_TYPE_SET_SLOT(t, subscr, qn_obj_tuple_subscr, 5);
    QN_OBJ_TYPE_SET_SLOT(t, iter, qn_obj_tuple_getiter, 6);
    // Makes tuple the base class, the native base that native_of looks for.
    QN_OBJ_TYPE_SET_SLOT(t, parent, &qn_type_tuple, 7);
    QN_OBJ_TYPE_SET_SLOT(t, locals_dict, QN_OBJ_TO_PTR(locals), NT_SLOTS);
    nt->fields = fields;
    nt->defaults = defaults;
    return QN_OBJ_FROM_PTR(nt);
}
// In C++ a const object at file level is private to its file unless declared extern first; this
// line gives the definition below external linkage.
extern const qn_obj_fun_builtin_var_t qn_collections_namedtuple_obj;
QN_DEFINE_CONST_FUN_OBJ_KW(qn_collections_namedtuple_obj, 2, collections_namedtuple);
