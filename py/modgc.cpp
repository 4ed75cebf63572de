// The `gc` module: full collections on request, switching automatic collection, heap figures.
// Relies on the collector (py/gc.h) and the interpreter state (py/qnstate.h).
#include "py/modgc.h"
#include "py/gc.h"
#include "py/objmodule.h"
#include "py/qnstate.h"

qn_obj_t py_gc_collect(void) {
    // A __del__ calling gc.collect() runs inside a collection; starting another would corrupt the marks.
    if (!(qn_state_ctx.thread.gc_lock_depth & 1)) {
        gc_collect();
    }
    return qn_const_none;
}

qn_obj_t py_gc_disable(void) {
    qn_state_ctx.mem.gc_auto_collect_enabled = 0;
    return qn_const_none;
}

qn_obj_t py_gc_enable(void) {
    qn_state_ctx.mem.gc_auto_collect_enabled = 1;
    return qn_const_none;
}

qn_obj_t py_gc_isenabled(void) {
    return qn_obj_new_bool(qn_state_ctx.mem.gc_auto_collect_enabled);
}

// Free heap plus what growth could still add: the memory a program can actually obtain.
qn_obj_t py_gc_mem_free(void) {
    gc_info_t info;
    gc_info(&info);
    return qn_obj_new_int((qn_int_t)(info.free + info.max_new_split));
}

qn_obj_t py_gc_mem_alloc(void) {
    gc_info_t info;
    gc_info(&info);
    return qn_obj_new_int((qn_int_t)info.used);
}

static QN_DEFINE_CONST_FUN_OBJ_0(gc_collect_obj, py_gc_collect);
static QN_DEFINE_CONST_FUN_OBJ_0(gc_disable_obj, py_gc_disable);
static QN_DEFINE_CONST_FUN_OBJ_0(gc_enable_obj, py_gc_enable);
static QN_DEFINE_CONST_FUN_OBJ_0(gc_isenabled_obj, py_gc_isenabled);
static QN_DEFINE_CONST_FUN_OBJ_0(gc_mem_free_obj, py_gc_mem_free);
static QN_DEFINE_CONST_FUN_OBJ_0(gc_mem_alloc_obj, py_gc_mem_alloc);

static const qn_rom_map_elem_t gc_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_gc)},
    {QN_ROM_QSTR(QN_QSTR_collect), QN_ROM_PTR(&gc_collect_obj)},
    {QN_ROM_QSTR(QN_QSTR_disable), QN_ROM_PTR(&gc_disable_obj)},
    {QN_ROM_QSTR(QN_QSTR_enable), QN_ROM_PTR(&gc_enable_obj)},
    {QN_ROM_QSTR(QN_QSTR_isenabled), QN_ROM_PTR(&gc_isenabled_obj)},
    {QN_ROM_QSTR(QN_QSTR_mem_free), QN_ROM_PTR(&gc_mem_free_obj)},
    {QN_ROM_QSTR(QN_QSTR_mem_alloc), QN_ROM_PTR(&gc_mem_alloc_obj)},
};
QN_DEFINE_MODULE(qn_module_gc, gc_module_globals_table);
