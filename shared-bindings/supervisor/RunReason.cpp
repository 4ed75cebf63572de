// supervisor.RunReason: four constant members that print module-qualified (supervisor.RunReason.STARTUP).
#include "shared-bindings/supervisor/RunReason.h"

// Keeps one constant object per run reason and hands out pointers to it, so nothing is allocated.
// The class attributes and supervisor_run_reason_obj both point into the same array, so a reason
// can be compared with a member by identity.
typedef struct {
    qn_obj_base_t base;
    int16_t value;
    uint16_t name;
} run_reason_member_t;

// Rows must stand in the order of the enum's values, because a reason is used directly as the
// index.
static const run_reason_member_t run_reason_members[] = {
    {{&supervisor_run_reason_type}, RUN_REASON_STARTUP, QN_QSTR_STARTUP},
    {{&supervisor_run_reason_type}, RUN_REASON_AUTO_RELOAD, QN_QSTR_AUTO_RELOAD},
    {{&supervisor_run_reason_type}, RUN_REASON_SUPERVISOR_RELOAD, QN_QSTR_SUPERVISOR_RELOAD},
    {{&supervisor_run_reason_type}, RUN_REASON_REPL_RELOAD, QN_QSTR_REPL_RELOAD},
};

qn_obj_t supervisor_run_reason_obj(supervisor_run_reason_t reason) {
    // As unsigned, a negative reason becomes a large index, so it fails the bound check and gives
    // None like one past the end.
    unsigned i = (unsigned)reason;
    return i < QN_ARRAY_SIZE(run_reason_members) ? QN_OBJ_FROM_PTR(&run_reason_members[i]) : qn_const_none;
}

// kind is ignored, so str and repr give the same text.
static void run_reason_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    const run_reason_member_t *self = (const run_reason_member_t *)QN_OBJ_TO_PTR(self_in);
    qn_printf(print, "%q.%q.%q", (qstr)QN_QSTR_supervisor, (qstr)QN_QSTR_RunReason, (qstr)self->name);
}

static const qn_rom_map_elem_t run_reason_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_STARTUP), QN_ROM_PTR(&run_reason_members[RUN_REASON_STARTUP])},
    {QN_ROM_QSTR(QN_QSTR_AUTO_RELOAD), QN_ROM_PTR(&run_reason_members[RUN_REASON_AUTO_RELOAD])},
    {QN_ROM_QSTR(QN_QSTR_SUPERVISOR_RELOAD), QN_ROM_PTR(&run_reason_members[RUN_REASON_SUPERVISOR_RELOAD])},
    {QN_ROM_QSTR(QN_QSTR_REPL_RELOAD), QN_ROM_PTR(&run_reason_members[RUN_REASON_REPL_RELOAD])},
};
static QN_DEFINE_CONST_DICT(run_reason_locals, run_reason_locals_table);

QN_DEFINE_CONST_OBJ_TYPE(supervisor_run_reason_type, QN_QSTR_RunReason, QN_TYPE_FLAG_NONE, print, run_reason_print,
                         locals_dict, &run_reason_locals);
