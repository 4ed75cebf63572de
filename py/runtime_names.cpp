// Looking up, storing and deleting names in the current locals, globals and the built-ins.
// Relies on py/runtime.h (current namespaces) and the dictionaries of py/objdict.h.
#include "py/map.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/runtime.h"

// Returns the entry itself, or null when neither table has the name, leaving the error to the
// caller. The override dictionary may be null; when present it is searched first, so its entry
// hides a built-in of the same name.
static qn_map_elem_t *builtins_lookup(qstr qst) {
    qn_obj_dict_t *override = qn_state_ctx.vm.qn_module_builtins_override_dict;
    if (override != nullptr) {
        qn_map_elem_t *elem = qn_map_lookup(&override->map, QN_OBJ_NEW_QSTR(qst), QN_MAP_LOOKUP);
        if (elem != nullptr) {
            return elem;
        }
    }
    return qn_map_lookup((qn_map_t *)&qn_module_builtins_globals.map, QN_OBJ_NEW_QSTR(qst), QN_MAP_LOOKUP);
}

// Globals come before the built-ins, so a global called `len` hides the built-in one.
qn_obj_t qn_load_global(qstr qst) {
    qn_map_elem_t *elem = qn_map_lookup(&qn_globals_get()->map, QN_OBJ_NEW_QSTR(qst), QN_MAP_LOOKUP);
    if (elem == nullptr) {
        elem = builtins_lookup(qst);
        if (elem == nullptr) {
            qn_raise_msg_varg(&qn_type_NameError, QN_ERROR_TEXT("name '%q' isn't defined"), qst);
        }
    }
    return elem->value;
}

qn_obj_t qn_load_name(qstr qst) {
    qn_obj_dict_t *locals = qn_locals_get();
    // When both namespaces are the same dictionary, a search here would only repeat the one in
    // qn_load_global.
    if (locals != qn_globals_get()) {
        qn_map_elem_t *elem = qn_map_lookup(&locals->map, QN_OBJ_NEW_QSTR(qst), QN_MAP_LOOKUP);
        if (elem != nullptr) {
            return elem->value;
        }
    }
    return qn_load_global(qst);
}

// Skips locals and globals, so only an entry in the override dictionary can replace the class
// builder.
qn_obj_t qn_load_build_class(void) {
    qn_map_elem_t *elem = builtins_lookup(QN_QSTR___build_class__);
    if (elem == nullptr) {
        qn_raise_msg_varg(&qn_type_NameError, QN_ERROR_TEXT("name '%q' isn't defined"), (qstr)QN_QSTR___build_class__);
    }
    return elem->value;
}

// Writes to the current locals only; a global or built-in of the same name is hidden, not changed.
void qn_store_name(qstr qst, qn_obj_t obj) {
    qn_obj_dict_store(QN_OBJ_FROM_PTR(qn_locals_get()), QN_OBJ_NEW_QSTR(qst), obj);
}

void qn_store_global(qstr qst, qn_obj_t obj) {
    qn_obj_dict_store(QN_OBJ_FROM_PTR(qn_globals_get()), QN_OBJ_NEW_QSTR(qst), obj);
}

// `del name` of a name the namespace lacks is a NameError, as loading it would be.
static void delete_from(qn_obj_dict_t *dict, qstr qst) {
    // Only this dictionary is searched: `del len` raises NameError unless the namespace has its
    // own `len`, even though loading it would find the built-in.
    if (qn_map_lookup(&dict->map, QN_OBJ_NEW_QSTR(qst), QN_MAP_LOOKUP) == nullptr) {
        qn_raise_msg_varg(&qn_type_NameError, QN_ERROR_TEXT("name '%q' isn't defined"), qst);
    }
    qn_obj_dict_delete(QN_OBJ_FROM_PTR(dict), QN_OBJ_NEW_QSTR(qst));
}

// Has no fallback to globals, unlike qn_load_name.
void qn_delete_name(qstr qst) {
    delete_from(qn_locals_get(), qst);
}

void qn_delete_global(qstr qst) {
    delete_from(qn_globals_get(), qst);
}
