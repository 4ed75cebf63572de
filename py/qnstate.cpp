// The interpreter state record and its set-up at the start of every run.
// Relies on py/qnstate.h, the dictionary helpers of py/map.h and the interned strings of py/qstr.h.
#include "py/methodcache.h"
#include "py/qnstate.h"
#include "py/map.h"
#include "py/misc.h"
#include "py/objexcept.h"

qn_state_ctx_t qn_state_ctx;

// A fresh list object over a heap array with room for `alloc` items.
static qn_obj_t new_list(size_t alloc, size_t n, const qn_obj_t *items) {
    qn_obj_list_t *list = qn_obj_malloc(qn_obj_list_t, &qn_type_list);
    list->items = m_new(qn_obj_t, alloc);
    list->alloc = alloc;
    list->len = n;
    for (size_t i = 0; i < n; i++) {
        list->items[i] = items[i];
    }
    return QN_OBJ_FROM_PTR(list);
}

static void dict_init(qn_obj_dict_t *dict, size_t n) {
    dict->base.type = &qn_type_dict;
    qn_map_init(&dict->map, n);
}

void qn_init(void) {
    qstr_init();
    qn_state_ctx.thread.qn_pending_exception = QN_OBJ_NULL;
    qn_state_ctx.thread.stop_iteration_arg = QN_OBJ_NULL;
    qn_state_ctx.thread.warnings_action = WARNINGS_DEFAULT;
    qn_state_ctx.thread.nlr_jump_callback_top = nullptr;
    qn_state_ctx.thread.vm_frames = nullptr;
    qn_state_ctx.vm.obj_extras = nullptr;
    // Memory of the previous run is gone: nothing here may still point into it.
    qn_state_ctx.vm.m_tracked_head = nullptr;
    qn_method_cache_clear();
    qn_obj_exception_initialize0(&qn_state_ctx.vm.qn_kbd_exception, &qn_type_KeyboardInterrupt);
    qn_obj_exception_initialize0(&qn_state_ctx.vm.qn_reload_exception, &qn_type_ReloadException);
    qn_obj_exception_initialize0(&qn_state_ctx.vm.qn_emergency_exception_obj, &qn_type_MemoryError);
    qn_state_ctx.vm.qn_emergency_traceback_obj = {{&qn_type_traceback}, 0, 0, nullptr};
    qn_state_ctx.vm.qn_optimise_value = 0;

    dict_init(&qn_state_ctx.vm.qn_loaded_modules_dict, 3);
    dict_init(&qn_state_ctx.vm.dict_main, 1);
    qn_map_lookup(&qn_state_ctx.vm.dict_main.map, QN_OBJ_NEW_QSTR(QN_QSTR___name__), QN_MAP_LOOKUP_ADD_IF_NOT_FOUND)
        ->value = QN_OBJ_NEW_QSTR(QN_QSTR___main__);
    qn_state_ctx.thread.dict_locals = &qn_state_ctx.vm.dict_main;
    qn_state_ctx.thread.dict_globals = &qn_state_ctx.vm.dict_main;
    qn_state_ctx.vm.qn_module_builtins_override_dict = nullptr;

    qn_obj_t empty = QN_OBJ_NEW_QSTR(QN_QSTR_);
    qn_state_ctx.vm.sys_mutable = new_list(4, 1, &empty);
    qn_obj_list_t *argv = &qn_state_ctx.vm.qn_sys_argv_obj;
    argv->base.type = &qn_type_list;
    argv->alloc = 4;
    argv->len = 0;
    argv->items = m_new(qn_obj_t, 4);
}

void qn_deinit(void) {
    qn_state_ctx.vm.qn_asyncio_context = nullptr;
}
