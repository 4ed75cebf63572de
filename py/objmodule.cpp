// The module type (attribute access through the globals, printing), module creation for import and the
// small constant modules. Relies on py/objdict.h, py/emitglue.h and the state.
#include "py/objmodule.h"
#include "py/emitglue.h"
#include "py/gc.h"
#include "py/map.h"
#include "py/objdict.h"
#include "py/runtime.h"

// ---------------------------------------------------------------------------------------------------
// The module type.

static qn_map_elem_t *globals_lookup(const qn_obj_module_t *self, qstr name) {
    // Plain lookup adds nothing to the map, so an absent name gives null and every caller has to
    // test for it.
    return qn_map_lookup(&self->globals->map, QN_OBJ_NEW_QSTR(name), QN_MAP_LOOKUP);
}

// Both names come from the globals, where running code may have deleted or replaced them. A
// missing or non-string __name__ prints as an empty name, and a missing or non-string __file__
// selects the short form, as in <module 'foo'>.
void module_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    const qn_obj_module_t *self = (const qn_obj_module_t *)QN_OBJ_TO_PTR(self_in);
    qn_map_elem_t *name = globals_lookup(self, QN_QSTR___name__);
    const char *name_text = (name != nullptr && qn_obj_is_str(name->value)) ? qn_obj_str_get_str(name->value) : "";
    qn_map_elem_t *file = globals_lookup(self, QN_QSTR___file__);
    if (file != nullptr && qn_obj_is_str(file->value)) {
        qn_printf(print, "<module '%s' from '%s'>", name_text, qn_obj_str_get_str(file->value));
    } else {
        qn_printf(print, "<module '%s'>", name_text);
    }
}

// Stores into (or deletes from) the builtins override dictionary, creating it on first use.
static void builtins_override_store(qstr attr, qn_obj_t value) {
    qn_obj_dict_t *override = qn_state_ctx.vm.qn_module_builtins_override_dict;
    if (override == nullptr) {
        // The new dictionary is recorded in the state before anything is stored in it, so
        // module_attr reads the same object from then on.
        override = (qn_obj_dict_t *)QN_OBJ_TO_PTR(qn_obj_new_dict(1));
        qn_state_ctx.vm.qn_module_builtins_override_dict = override;
    }
    // A delete removes only the override entry and leaves the constant globals as they are. After
    // `builtins.print = f` and then `del builtins.print`, a load falls through to the built-in
    // print again.
    if (value == QN_OBJ_NULL) {
        qn_obj_dict_delete(QN_OBJ_FROM_PTR(override), QN_OBJ_NEW_QSTR(attr));
    } else {
        qn_obj_dict_store(QN_OBJ_FROM_PTR(override), QN_OBJ_NEW_QSTR(attr), value);
    }
}

void module_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest) {
    const qn_obj_module_t *self = (const qn_obj_module_t *)QN_OBJ_TO_PTR(self_in);
    // A null dest[0] asks for a load. The sources are tried in a fixed order: the builtins
    // override, the globals, __dict__, the module's own __getattr__, and last the mutable
    // attributes of sys. The first that answers wins, and leaving dest[0] null reports that the
    // name was not found.
    if (dest[0] == QN_OBJ_NULL) {
        // A name stored on builtins is read back from the override, as name lookup does.
        qn_obj_dict_t *override = qn_state_ctx.vm.qn_module_builtins_override_dict;
        if (self == &qn_module_builtins && override != nullptr) {
            qn_map_elem_t *elem = qn_map_lookup(&override->map, QN_OBJ_NEW_QSTR(attr), QN_MAP_LOOKUP);
            if (elem != nullptr) {
                dest[0] = elem->value;
                return;
            }
        }
        qn_map_elem_t *elem = globals_lookup(self, attr);
        if (elem != nullptr) {
            dest[0] = elem->value;
            return;
        }
        // This comes after the globals, so an entry named __dict__ in them would win. The
        // dictionary itself is handed out, not a copy, so changes made through it show up as
        // module attributes.
        if (attr == QN_QSTR___dict__) {
            dest[0] = QN_OBJ_FROM_PTR(self->globals);
            return;
        }
        // When the wanted name is __getattr__ itself, the lookup above has already missed it, and
        // a second search could not find it either.
        if (attr != QN_QSTR___getattr__) {
            qn_map_elem_t *getattr = globals_lookup(self, QN_QSTR___getattr__);
            if (getattr != nullptr) {
                // The hook is called with the name alone, as a plain function of the module and
                // not as a bound method. Its result is final, and an exception it raises passes to
                // the code that asked for the attribute.
                dest[0] = qn_call_function_1(getattr->value, QN_OBJ_NEW_QSTR(attr));
                return;
            }
        }
        if (self == &qn_module_sys) {
            qn_module_sys_attr(self_in, attr, dest);
        }
        return;
    }
    // Store (dest[1] a value) or delete (dest[1] null); success is dest[0] cleared.
    if (!self->globals->map.is_fixed) {
        // An ordinary module, or __main__ with its writable dictionary, is changed in place.
        // Testing is_fixed first is what keeps writes away from the constant tables.
        if (dest[1] == QN_OBJ_NULL) {
            qn_obj_dict_delete(QN_OBJ_FROM_PTR(self->globals), QN_OBJ_NEW_QSTR(attr));
        } else {
            qn_obj_dict_store(QN_OBJ_FROM_PTR(self->globals), QN_OBJ_NEW_QSTR(attr), dest[1]);
        }
        dest[0] = QN_OBJ_NULL;
    } else if (self == &qn_module_builtins) {
        // The globals of builtins are fixed, so the change goes to the override dictionary, which
        // the load path above searches before the globals.
        builtins_override_store(attr, dest[1]);
        dest[0] = QN_OBJ_NULL;
    } else if (self == &qn_module_sys) {
        qn_module_sys_attr(self_in, attr, dest);
    }
    // Any other constant module refuses: dest[0] stays set and the caller raises.
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_module, QN_QSTR_module, QN_TYPE_FLAG_NONE, print, module_print, attr, module_attr);

void qn_module_generic_attr(qstr attr, qn_obj_t *dest, const uint16_t *keys, qn_obj_t *values) {
    // The zero key ends the list, so keys needs that terminator while values needs no matching
    // entry. A name that is not listed leaves dest untouched, which means not found for a load and
    // refused for a store.
    for (size_t i = 0; keys[i] != 0; i++) {
        if (keys[i] != attr) {
            continue;
        }
        if (dest[0] == QN_OBJ_NULL) {
            // A deleted attribute holds null in its word, so loading it leaves dest[0] null and it
            // reads as missing.
            dest[0] = values[i];
        } else {
            // For a delete dest[1] is null, so one assignment serves both store and delete.
            // Clearing dest[0] afterwards reports success.
            values[i] = dest[1];
            dest[0] = QN_OBJ_NULL;
        }
        return;
    }
}

// ---------------------------------------------------------------------------------------------------
// Modules created by import.

qn_obj_t qn_obj_new_module(qstr module_name) {
    qn_map_t *loaded = &qn_state_ctx.vm.qn_loaded_modules_dict.map;
    qn_map_elem_t *elem = qn_map_lookup(loaded, QN_OBJ_NEW_QSTR(module_name), QN_MAP_LOOKUP);
    // Whatever object is registered under the name is returned as it stands, with its globals
    // intact, so asking twice for the same name gives one module and not two.
    if (elem != nullptr) {
        return elem->value;
    }
    // The module object heads a context whose constant tables the module's compiled code fills in.
    qn_module_context_t *context = (qn_module_context_t *)qn_obj_malloc_helper(sizeof(qn_module_context_t), &qn_type_module);
    // The pointers are cleared before the dictionary is allocated, so the object holds no leftover
    // words while that next allocation runs.
    context->constants.qstr_table = nullptr;
    context->constants.obj_table = nullptr;
    context->module.globals = nullptr;
    qn_obj_t module = QN_OBJ_FROM_PTR(context);
    qn_obj_t globals = qn_obj_new_dict(1);
    context->module.globals = (qn_obj_dict_t *)QN_OBJ_TO_PTR(globals);
    // The name is stored before the module is registered, so code that finds the module in the
    // table can already read its __name__.
    qn_obj_dict_store(globals, QN_OBJ_NEW_QSTR(QN_QSTR___name__), QN_OBJ_NEW_QSTR(module_name));
    // Registered last, so that a failed allocation above leaves no half-made entry.
    qn_map_lookup(loaded, QN_OBJ_NEW_QSTR(module_name), QN_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = module;
    return module;
}

// ---------------------------------------------------------------------------------------------------
// Small constant modules.

static const qn_rom_map_elem_t future_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR___future__)},
    {QN_ROM_QSTR(QN_QSTR_annotations), QN_ROM_TRUE},
};
QN_DEFINE_MODULE(qn_module___future__, future_module_globals_table);

// __main__ is constant, but its globals are the run's own (ordinary, writable) dictionary.
const qn_obj_module_t qn_module___main__ = {{&qn_type_module}, &qn_state_ctx.vm.dict_main};
