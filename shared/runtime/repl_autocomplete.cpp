// Tab completion at the prompt: the word before the cursor, its dotted part resolved from __main__, is
// matched against every interned name; after "import " against the built-in module names.
// Relies on the interned-string pools, the class lookup, guarded native lookup and the module tables.
// Completing runs no Python code: a property, descriptor or __getattr__ is never called, since Tab must not
// hang the prompt on a getter that loops, nor set off a getter's side effects.
#include <string.h>
#include "py/map.h"
#include "py/nlr.h"
#include "py/objmodule.h"
#include "py/objtype.h"
#include "py/qnstate.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "shared/runtime/pyexec.h"

#define WORD_SLOT_LEN (16)
#define MAX_LINE_LEN (4 * WORD_SLOT_LEN)

static const char import_text[] = "import ";
#define IMPORT_TEXT_LEN (sizeof(import_text) - 1)

static bool is_word_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// obj.name as stored, or null when there is none or the lookup fails in any way (completing never raises).
// Objects of Python classes answer from their own members and what their classes define, descriptors
// uncalled; classes from their own definitions; modules from their globals (a module's __getattr__ is
// Python code); native objects through their lookup, which is native code throughout.
static qn_obj_t attr_or_null(qn_obj_t obj, qstr name) {
    qn_obj_t dest[2] = {QN_OBJ_NULL, QN_OBJ_NULL};
    const qn_obj_type_t *type = qn_obj_is_obj(obj) ? qn_obj_get_type(obj) : nullptr;
    if (qn_obj_is_user_class(obj) || (type != nullptr && !qn_obj_is_native_type(type) &&
                                      qn_obj_is_subclass_fast(type, &qn_type_type))) {
        struct class_lookup_data lookup = {obj, name, QN_LOOKUP_SLOT_NONE, dest, true};
        qn_obj_class_lookup(&lookup, (const qn_obj_type_t *)QN_OBJ_TO_PTR(obj));
    } else if (qn_obj_is_instance(obj)) {
        qn_map_t *members = &((qn_obj_instance_t *)QN_OBJ_TO_PTR(obj))->members;
        qn_map_elem_t *elem = qn_map_lookup(members, QN_OBJ_NEW_QSTR(name), QN_MAP_LOOKUP);
        if (elem != nullptr) {
            return elem->value;
        }
        struct class_lookup_data lookup = {obj, name, QN_LOOKUP_SLOT_NONE, dest, false};
        qn_obj_class_lookup(&lookup, type);
    } else if (qn_obj_is_type(obj, &qn_type_module)) {
        qn_map_t *globals = &((qn_obj_module_t *)QN_OBJ_TO_PTR(obj))->globals->map;
        qn_map_elem_t *elem = qn_map_lookup(globals, QN_OBJ_NEW_QSTR(name), QN_MAP_LOOKUP);
        return elem != nullptr ? elem->value : QN_OBJ_NULL;
    } else {
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            qn_load_method_maybe(obj, name, dest);
            nlr_pop();
        }
    }
    return dest[0] == QN_MARK_OBJ ? QN_OBJ_NULL : dest[0];
}

static bool is_module_name(qstr name) {
    qn_obj_t key = QN_OBJ_NEW_QSTR(name);
    return qn_map_lookup((qn_map_t *)&qn_builtin_module_map, key, QN_MAP_LOOKUP) != nullptr ||
           qn_map_lookup((qn_map_t *)&qn_builtin_extensible_module_map, key, QN_MAP_LOOKUP) != nullptr;
}

// What the candidates are drawn from: attributes of `obj`, or module names when obj is null.
typedef struct {
    qn_obj_t obj;
    const char *prefix;
    size_t prefix_len;
} completion_scope_t;

// The text of name when it is a candidate for the scope, else null.
static const char *candidate_text(const completion_scope_t *scope, qstr name, size_t *len) {
    const char *text = (const char *)qstr_data(name, len);
    if (*len < scope->prefix_len || strncmp(text, scope->prefix, scope->prefix_len) != 0) {
        return nullptr;
    }
    if (scope->prefix_len == 0 && (*len == 0 || text[0] == '_')) {
        return nullptr;  // a bare tab lists only the public names
    }
    if (scope->obj == QN_OBJ_NULL) {
        return is_module_name(name) ? text : nullptr;
    }
    return attr_or_null(scope->obj, name) != QN_OBJ_NULL ? text : nullptr;
}

static qstr qstr_count(void) {
    const qstr_pool_t *pool = QN_STATE_VM(last_pool);
    return pool->total_prev_len + pool->len;
}

// Lists the candidates in 16-column slots, four to a line, starting on a new line.
static void print_candidates(const completion_scope_t *scope, qstr first, qstr end, const qn_print_t *print) {
    size_t line_len = MAX_LINE_LEN;  // so the first name opens a new line
    for (qstr q = first; q < end; q++) {
        size_t len;
        const char *text = candidate_text(scope, q, &len);
        if (text == nullptr) {
            continue;
        }
        size_t gap = (line_len + WORD_SLOT_LEN - 1) / WORD_SLOT_LEN * WORD_SLOT_LEN - line_len;
        if (gap < 2) {
            gap += WORD_SLOT_LEN;
        }
        if (line_len + gap + len <= MAX_LINE_LEN) {
            qn_print_strn(print, "", 0, 0, ' ', (int)gap);
            line_len += gap + len;
        } else {
            qn_print_str(print, "\n");
            line_len = len;
        }
        qn_print_strn(print, text, len, 0, ' ', 0);
    }
    qn_print_str(print, "\n");
}

// Sets up the scope from the word ending the text; false when its dotted part does not resolve.
static bool find_scope(const char *text, size_t len, completion_scope_t *scope) {
    const char *end = text + len;
    const char *word = end;
    while (word > text && is_word_byte(word[-1])) {
        word--;
    }
    if (len > IMPORT_TEXT_LEN - 1 && strncmp(text, import_text, IMPORT_TEXT_LEN) == 0) {
        scope->obj = QN_OBJ_NULL;  // module names, dotted ones included
        scope->prefix = word;
        scope->prefix_len = (size_t)(end - word);
        return true;
    }
    qn_obj_t obj = QN_OBJ_FROM_PTR(&qn_module___main__);
    for (;;) {
        const char *dot = (const char *)memchr(word, '.', (size_t)(end - word));
        if (dot == nullptr) {
            break;
        }
        qstr name = qstr_find_strn(word, (size_t)(dot - word));
        if (name == 0 || (obj = attr_or_null(obj, name)) == QN_OBJ_NULL) {
            return false;  // a name never interned cannot be an attribute
        }
        word = dot + 1;
    }
    scope->obj = obj;
    scope->prefix = word;
    scope->prefix_len = (size_t)(end - word);
    return true;
}

int qn_repl_autocomplete(const char *text, size_t len, const qn_print_t *print, const char **completion) {
    completion_scope_t scope;
    if (!find_scope(text, len, &scope)) {
        return 0;
    }
    // One pass finds the first candidate and how far all of them agree.
    qstr end = qstr_count();
    qstr first = 0;
    size_t n_found = 0;
    size_t common_len = 0;
    const char *first_text = nullptr;
    for (qstr q = 2; q < end; q++) {
        size_t cand_len;
        const char *cand = candidate_text(&scope, q, &cand_len);
        if (cand == nullptr) {
            continue;
        }
        if (n_found++ == 0) {
            first = q;
            first_text = cand;
            common_len = cand_len;
            continue;
        }
        size_t same = scope.prefix_len;
        while (same < common_len && same < cand_len && cand[same] == first_text[same]) {
            same++;
        }
        common_len = same;
    }
    if (n_found == 0) {
        // The start of the import keyword itself.
        if (len >= 1 && len < IMPORT_TEXT_LEN && strncmp(text, import_text, len) == 0) {
            *completion = import_text + len;
            return (int)(IMPORT_TEXT_LEN - len);
        }
        return 0;
    }
    if (n_found == 1 || common_len > scope.prefix_len) {
        *completion = first_text + scope.prefix_len;
        return (int)(common_len - scope.prefix_len);
    }
    print_candidates(&scope, first, end, print);
    return -1;
}
