// Import: __import__ (packages, relative and namespace packages), the sys.path search, loading from source
// and the interpreter's import operations. Relies on py/objmodule.h, py/runtime.h and the host's files (py/qnhost.h).
#include <string.h>
#include "py/qnhost.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/map.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/parse.h"
#include "py/persistentcode.h"
#include "py/pystack.h"
#include "py/runtime.h"
#include "py/vstr.h"

// Candidate paths live in a fixed buffer on the machine stack.
#define IMPORT_PATH_MAX (96)

// ---------------------------------------------------------------------------------------------------
// The path buffer. Every addition checks that the text, a suffix of up to 12 bytes ("/__init__.qnb")
// and the terminating zero still fit; an over-long path is a RuntimeError rather than a cut name.

static void path_add(vstr_t *path, const char *str, size_t len) {
    if (path->len + len + 1 > IMPORT_PATH_MAX) {
        qn_raise_msg(&qn_type_RuntimeError, nullptr);
    }
    vstr_add_strn(path, str, len);
}


qn_obj_t qn_module_get_builtin(qstr module_name, bool extensible) {
    const qn_map_t *table = extensible ? &qn_builtin_extensible_module_map : &qn_builtin_module_map;
    qn_map_elem_t *elem = qn_map_lookup((qn_map_t *)table, QN_OBJ_NEW_QSTR(module_name), QN_MAP_LOOKUP);
    if (elem == nullptr) {
        if (!extensible && module_name == QN_QSTR_usys) {
            return QN_OBJ_FROM_PTR(&qn_module_sys);
        }
        return QN_OBJ_NULL;
    }
    qn_obj_t module = elem->value;
    qn_map_elem_t *init = qn_map_lookup(&qn_obj_module_get_globals(module)->map, QN_OBJ_NEW_QSTR(QN_QSTR___init__),
                                        QN_MAP_LOOKUP);
    if (init != nullptr) {
        qn_call_function_0(init->value);
    }
    return module;
}

static qn_import_stat_t path_stat(vstr_t *path) {
    return qn_vfs_import_stat(vstr_null_terminated_str(path));
}

// path + ".py", then path + ".qnb": "file" with the buffer holding the found name, else "missing"
// with the buffer restored.
static qn_import_stat_t stat_file_py_or_qnb(vstr_t *path) {
    size_t base_len = path->len;
    path_add(path, ".py", 3);
    if (path_stat(path) == QN_IMPORT_STAT_FILE) {
        return QN_IMPORT_STAT_FILE;
    }
    vstr_cut_tail_bytes(path, 2);
    path_add(path, "qnb", 3);
    if (path_stat(path) == QN_IMPORT_STAT_FILE) {
        return QN_IMPORT_STAT_FILE;
    }
    path->len = base_len;
    return QN_IMPORT_STAT_NO_EXIST;
}

// A package directory (with or without __init__), a module file, or nothing. A directory with an
// __init__ wins over a file of the same name; a file wins over a bare (namespace) directory.
static qn_import_stat_t stat_module(vstr_t *path) {
    if (path_stat(path) != QN_IMPORT_STAT_DIR) {
        return stat_file_py_or_qnb(path);
    }
    size_t dir_len = path->len;
    path_add(path, "/__init__", 9);
    qn_import_stat_t init = stat_file_py_or_qnb(path);
    path->len = dir_len;
    if (init == QN_IMPORT_STAT_FILE) {
        return QN_IMPORT_STAT_DIR;
    }
    if (stat_file_py_or_qnb(path) == QN_IMPORT_STAT_FILE) {
        return QN_IMPORT_STAT_FILE;
    }
    return QN_IMPORT_STAT_DIR;
}

// ---------------------------------------------------------------------------------------------------
// Loading.

static void do_load_source(qn_obj_t module, qstr file) {
    qn_lexer_t *lex = qn_lexer_new_from_file(file);
    qn_obj_dict_t *globals = qn_obj_module_get_globals(module);
    qn_obj_dict_store(QN_OBJ_FROM_PTR(globals), QN_OBJ_NEW_QSTR(QN_QSTR___file__), QN_OBJ_NEW_QSTR(lex->source_name));
    qn_parse_compile_execute(lex, QN_PARSE_FILE_INPUT, globals, globals);
}

// Puts back the importer's namespaces when a compiled module's code raises.
typedef struct _globals_restore_node_t {
    nlr_jump_callback_node_t callback;
    qn_obj_dict_t *globals;
    qn_obj_dict_t *locals;
} globals_restore_node_t;

static void globals_restore(void *ctx) {
    globals_restore_node_t *node = (globals_restore_node_t *)ctx;
    qn_state_ctx.thread.dict_globals = node->globals;
    qn_state_ctx.thread.dict_locals = node->locals;
}

// A .qnb file: its tables fill the module's own context, then its top-level code runs in its globals.
static void do_load_compiled(qn_obj_t module, qstr file) {
    qn_compiled_module_t cm;
    cm.context = (qn_module_context_t *)QN_OBJ_TO_PTR(module);
    cm.rc = nullptr;
    qn_raw_code_load_file(file, &cm);
    qn_obj_dict_t *globals = qn_obj_module_get_globals(module);
    qn_obj_dict_store(QN_OBJ_FROM_PTR(globals), QN_OBJ_NEW_QSTR(QN_QSTR___file__), QN_OBJ_NEW_QSTR(file));
    globals_restore_node_t restore;
    restore.globals = qn_state_ctx.thread.dict_globals;
    restore.locals = qn_state_ctx.thread.dict_locals;
    nlr_push_jump_callback(&restore.callback, globals_restore);
    qn_state_ctx.thread.dict_globals = globals;
    qn_state_ctx.thread.dict_locals = globals;
    qn_obj_t fun = qn_make_function_from_proto_fun(cm.rc, cm.context, nullptr);
    qn_call_function_0(fun);
    nlr_pop_jump_callback(true);
}

static void do_load(qn_obj_t module, vstr_t *path) {
    size_t len = path->len;
    qstr file = qstr_from_strn(path->buf, len);
    if (len >= 4 && memcmp(path->buf + len - 4, ".qnb", 4) == 0) {
        do_load_compiled(module, file);
        return;
    }
    do_load_source(module, file);
}

// Removes a module whose loading was abandoned by an exception, so that a later import starts afresh.
typedef struct _import_undo_node_t {
    nlr_jump_callback_node_t callback;
    qstr name;
} import_undo_node_t;

static void import_undo(void *ctx) {
    import_undo_node_t *node = (import_undo_node_t *)ctx;
    qn_map_lookup(&qn_state_ctx.vm.qn_loaded_modules_dict.map, QN_OBJ_NEW_QSTR(node->name), QN_MAP_LOOKUP_REMOVE_IF_FOUND);
}

// Creates, registers and loads the module full_name found at path (stat says file or directory),
// and binds it as `component` in outer when there is one.
static qn_obj_t load_found(qstr full_name, qstr component, qn_obj_t outer, vstr_t *path, qn_import_stat_t stat) {
    qn_obj_t module = qn_obj_new_module(full_name);
    import_undo_node_t undo;
    undo.name = full_name;
    nlr_push_jump_callback(&undo.callback, import_undo);
    if (stat == QN_IMPORT_STAT_DIR) {
        qn_obj_t dir = qn_obj_new_str(path->buf, path->len);
        qn_obj_dict_store(QN_OBJ_FROM_PTR(qn_obj_module_get_globals(module)), QN_OBJ_NEW_QSTR(QN_QSTR___path__), dir);
        size_t dir_len = path->len;
        path_add(path, "/__init__", 9);
        if (stat_file_py_or_qnb(path) == QN_IMPORT_STAT_FILE) {
            do_load(module, path);
        }
        // Without __init__ the directory is a namespace package: no code runs.
        path->len = dir_len;
    } else {
        do_load(module, path);
    }
    gc_collect();  // reclaim what compiling used before the next import
    if (outer != QN_OBJ_NULL) {
        qn_store_attr(outer, component, module);
    }
    nlr_pop_jump_callback(false);
    return module;
}

// ---------------------------------------------------------------------------------------------------
// Resolving one component of a dotted name.

// sys.path as an item array. A missing or non-list sys.path (deleted, or replaced by another type)
// is a TypeError here rather than a walk through a word that is not a list.
static void sys_path_items(size_t *n, qn_obj_t **items) {
    qn_obj_t path = qn_state_ctx.vm.sys_mutable;
    if (path == QN_OBJ_NULL || !qn_obj_is_type(path, &qn_type_list)) {
        qn_raise_TypeError(QN_ERROR_TEXT("sys.path must be a list"));
    }
    qn_obj_list_get(path, n, items);
}

QN_NORETURN static void no_module(qstr full_name) {
    qn_raise_msg_varg(&qn_type_ImportError, QN_ERROR_TEXT("no module named '%q'"), full_name);
}

static qn_obj_t import_component(qstr full_name, qstr component, qn_obj_t outer, bool path_empty) {
    if (!path_empty) {
        qn_map_elem_t *loaded = qn_map_lookup(&qn_state_ctx.vm.qn_loaded_modules_dict.map,
                                              QN_OBJ_NEW_QSTR(full_name), QN_MAP_LOOKUP);
        if (loaded != nullptr) {
            if (loaded->value == qn_const_none) {
                qn_raise_msg_varg(&qn_type_ImportError, QN_ERROR_TEXT("import of %q halted; None in sys.modules"),
                                  full_name);
            }
            return loaded->value;
        }
    }
    char path_buf[IMPORT_PATH_MAX];
    vstr_t path;
    vstr_init_fixed_buf(&path, sizeof(path_buf), path_buf);

    if (outer != QN_OBJ_NULL) {
        // sys.modules may hold anything a program stored there; only a module has submodules.
        if (!qn_obj_is_type(outer, &qn_type_module)) {
            no_module(full_name);
        }
        qn_obj_dict_t *outer_globals = qn_obj_module_get_globals(outer);
        if (outer_globals->map.is_fixed) {
            // A built-in package: its submodules are modules in its constant globals.
            qn_map_elem_t *sub = qn_map_lookup(&outer_globals->map, QN_OBJ_NEW_QSTR(component), QN_MAP_LOOKUP);
            if (sub != nullptr && qn_obj_is_type(sub->value, &qn_type_module)) {
                return sub->value;
            }
        }
        qn_map_elem_t *outer_path = qn_map_lookup(&outer_globals->map, QN_OBJ_NEW_QSTR(QN_QSTR___path__), QN_MAP_LOOKUP);
        if (outer_path == nullptr || !qn_obj_is_str(outer_path->value)) {
            no_module(full_name);
        }
        size_t len;
        const char *dir = qn_obj_str_get_data(outer_path->value, &len);
        path_add(&path, dir, len);
        path_add(&path, "/", 1);
        path_add(&path, qstr_str(component), qstr_len(component));
        qn_import_stat_t stat = stat_module(&path);
        if (stat == QN_IMPORT_STAT_NO_EXIST) {
            no_module(full_name);
        }
        return load_found(full_name, component, outer, &path, stat);
    }

    qn_obj_t module = qn_module_get_builtin(full_name, false);
    if (module != QN_OBJ_NULL) {
        return module;
    }
    size_t n_entries;
    qn_obj_t *entries;
    sys_path_items(&n_entries, &entries);
    for (size_t i = 0; i < n_entries; i++) {
        if (!qn_obj_is_str(entries[i])) {
            continue;  // not a directory name
        }
        path.len = 0;
        size_t len;
        const char *entry = qn_obj_str_get_data(entries[i], &len);
        if (len > 0) {
            path_add(&path, entry, len);
            path_add(&path, "/", 1);
        }
        path_add(&path, qstr_str(component), qstr_len(component));
        qn_import_stat_t stat = stat_module(&path);
        if (stat != QN_IMPORT_STAT_NO_EXIST) {
            return load_found(full_name, component, QN_OBJ_NULL, &path, stat);
        }
    }
    module = qn_module_get_builtin(full_name, true);
    if (module != QN_OBJ_NULL) {
        return module;
    }
    no_module(full_name);
}

// ---------------------------------------------------------------------------------------------------
// __import__(name, globals=None, locals=None, fromlist=None, level=0).

// The absolute name of a relative import of `name` (len bytes) at `level` from the given globals.
static qstr resolve_relative(const char *name, size_t name_len, qn_int_t level, qn_obj_t globals_in) {
    qn_obj_dict_t *globals = qn_state_ctx.thread.dict_globals;
    if (globals_in != QN_OBJ_NULL && globals_in != qn_const_none) {
        if (!qn_obj_is_type(globals_in, &qn_type_dict)) {
            qn_raise_msg(&qn_type_TypeError, nullptr);
        }
        globals = (qn_obj_dict_t *)QN_OBJ_TO_PTR(globals_in);
    }
    qn_obj_t this_name = qn_obj_dict_get(QN_OBJ_FROM_PTR(globals), QN_OBJ_NEW_QSTR(QN_QSTR___name__));
    if (!qn_obj_is_str(this_name)) {
        qn_raise_msg(&qn_type_ImportError, QN_ERROR_TEXT("can't perform relative import"));
    }
    if (qn_map_lookup(&globals->map, QN_OBJ_NEW_QSTR(QN_QSTR___path__), QN_MAP_LOOKUP) != nullptr) {
        level--;  // a package's own name is already the base of level 1
    }
    size_t this_len;
    const char *this_text = qn_obj_str_get_data(this_name, &this_len);
    size_t base_len = this_len;
    while (level > 0 && base_len > 0) {
        base_len--;
        if (this_text[base_len] == '.') {
            level--;
        }
    }
    if (level > 0 || base_len == 0) {
        qn_raise_msg(&qn_type_ImportError, QN_ERROR_TEXT("can't perform relative import"));
    }
    size_t full_len = base_len + (name_len > 0 ? 1 + name_len : 0);
    char *buf = (char *)qn_pystack_alloc(full_len);
    memcpy(buf, this_text, base_len);
    if (name_len > 0) {
        buf[base_len] = '.';
        memcpy(buf + base_len + 1, name, name_len);
    }
    qstr full = qstr_from_strn(buf, full_len);
    qn_pystack_free(buf);
    return full;
}

qn_obj_t qn_builtin___import___default(size_t n_args, const qn_obj_t *args) {
    qn_obj_t fromlist = n_args > 3 ? args[3] : qn_const_none;
    qn_int_t level = n_args > 4 ? qn_obj_get_int(args[4]) : 0;
    if (level < 0) {
        qn_raise_msg(&qn_type_ValueError, nullptr);
    }
    if (!qn_obj_is_str(args[0])) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("can't convert %s to str"), qn_obj_get_type_str(args[0]));
    }
    size_t name_len;
    const char *name = qn_obj_str_get_data(args[0], &name_len);
    qstr full;
    if (level > 0) {
        full = resolve_relative(name, name_len, level, n_args > 1 ? args[1] : QN_OBJ_NULL);
    } else {
        if (name_len == 0) {
            qn_raise_msg(&qn_type_ValueError, nullptr);
        }
        full = qn_obj_str_get_qstr(args[0]);
    }

    // With an empty sys.path, loaded modules are ignored and only built-ins can be found. A sys.path
    // that is not a list is refused only where the search needs it.
    qn_obj_t sys_path = qn_state_ctx.vm.sys_mutable;
    bool path_empty = qn_obj_is_type(sys_path, &qn_type_list) && ((qn_obj_list_t *)QN_OBJ_TO_PTR(sys_path))->len == 0;

    size_t full_len;
    const char *full_text = (const char *)qstr_data(full, &full_len);
    qn_obj_t top = QN_OBJ_NULL;
    qn_obj_t outer = QN_OBJ_NULL;
    size_t component_start = 0;
    for (size_t i = 1; i <= full_len; i++) {
        if (i < full_len && full_text[i] != '.') {
            continue;
        }
        // full_text may move if interning grows a pool: re-read it after every step.
        qstr prefix = qstr_from_strn(full_text, i);
        qstr component = qstr_from_strn(full_text + component_start, i - component_start);
        qn_obj_t module = import_component(prefix, component, outer, path_empty);
        full_text = (const char *)qstr_data(full, &full_len);
        if (top == QN_OBJ_NULL) {
            top = module;
        }
        outer = module;
        component_start = i + 1;
    }
    return fromlist == qn_const_none ? top : outer;
}

qn_obj_t qn_builtin___import__(size_t n_args, const qn_obj_t *args) {
    return qn_builtin___import___default(n_args, args);
}
QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qn_builtin___import___obj, 1, 5, qn_builtin___import__);

// ---------------------------------------------------------------------------------------------------
// The interpreter's import operations.

qn_obj_t qn_import_name(qstr name, qn_obj_t fromlist, qn_obj_t level) {
    qn_obj_t args[5] = {QN_OBJ_NEW_QSTR(name), QN_OBJ_FROM_PTR(qn_state_ctx.thread.dict_globals), qn_const_none,
                        fromlist, level};
    qn_obj_dict_t *override = qn_state_ctx.vm.qn_module_builtins_override_dict;
    if (override != nullptr) {
        qn_map_elem_t *custom = qn_map_lookup(&override->map, QN_OBJ_NEW_QSTR(QN_QSTR___import__), QN_MAP_LOOKUP);
        if (custom != nullptr) {
            return qn_call_function_n_kw(custom->value, 5, 0, args);
        }
    }
    return qn_builtin___import___default(5, args);
}

qn_obj_t qn_import_from(qn_obj_t module, qstr name) {
    qn_obj_t dest[2];
    // A module's __getattr__ refusing the name with AttributeError counts as the name being absent.
    qn_load_method_protected(module, name, dest, false);
    if (dest[1] != QN_OBJ_NULL) {
        return qn_obj_new_bound_meth(dest[0], dest[1]);
    }
    if (dest[0] != QN_OBJ_NULL) {
        return dest[0];
    }
    // Not an attribute: a package's submodule is imported by its full name.
    qn_obj_dict_t *globals = qn_obj_is_type(module, &qn_type_module) ? qn_obj_module_get_globals(module) : nullptr;
    if (globals == nullptr ||
        qn_map_lookup(&globals->map, QN_OBJ_NEW_QSTR(QN_QSTR___path__), QN_MAP_LOOKUP) == nullptr) {
        qn_raise_msg_varg(&qn_type_ImportError, QN_ERROR_TEXT("can't import name %q"), name);
    }
    qn_obj_t package_name = qn_obj_dict_get(QN_OBJ_FROM_PTR(globals), QN_OBJ_NEW_QSTR(QN_QSTR___name__));
    size_t pkg_len;
    const char *pkg = qn_obj_str_get_data(package_name, &pkg_len);
    size_t name_len = qstr_len(name);
    size_t full_len = pkg_len + 1 + name_len;
    char *buf = (char *)qn_pystack_alloc(full_len);
    memcpy(buf, pkg, pkg_len);
    buf[pkg_len] = '.';
    memcpy(buf + pkg_len + 1, qstr_str(name), name_len);
    qstr full = qstr_from_strn(buf, full_len);
    qn_pystack_free(buf);
    return qn_import_name(full, qn_const_true, QN_OBJ_NEW_SMALL_INT(0));
}

// Names listed in the module's __all__, or else every name that does not start with '_'.
void qn_import_all(qn_obj_t module) {
    qn_obj_t dict = qn_load_attr(module, QN_QSTR___dict__);
    if (!qn_obj_is_dict_or_ordereddict(dict)) {
        qn_raise_msg(&qn_type_TypeError, nullptr);
    }
    qn_map_t *map = qn_obj_dict_get_map(dict);
    qn_map_elem_t *all = qn_map_lookup(map, QN_OBJ_NEW_QSTR(QN_QSTR___all__), QN_MAP_LOOKUP);
    if (all != nullptr) {
        qn_obj_iter_buf_t iter_buf;
        qn_obj_t iter = qn_getiter(all->value, &iter_buf);
        qn_obj_t name;
        while ((name = qn_iternext(iter)) != QN_OBJ_NULL) {
            if (!qn_obj_is_str(name)) {
                qn_raise_TypeError(QN_ERROR_TEXT("attribute name must be a string"));
            }
            qstr q = qn_obj_str_get_qstr(name);
            qn_store_name(q, qn_load_attr(module, q));
        }
        return;
    }
    for (size_t i = 0; i < map->alloc; i++) {
        if (!qn_map_slot_is_filled(map, i)) {
            continue;
        }
        qn_obj_t key = map->table[i].key;
        if (qn_obj_is_qstr(key) && qstr_str(QN_OBJ_QSTR_VALUE(key))[0] != '_') {
            qn_store_name(QN_OBJ_QSTR_VALUE(key), map->table[i].value);
        }
    }
}
