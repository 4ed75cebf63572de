// wifi.Monitor: arguments are checked as on boards with a monitor, then nothing is captured: no queue, no
// packets, nothing lost.
#include "shared-bindings/wifi/Monitor.h"
#include "py/argcheck.h"
#include "py/runtime.h"
#include "shared-bindings/util.h"

typedef struct {
    qn_obj_base_t base;
    uint8_t channel;
} wifi_monitor_obj_t;

static qn_obj_t monitor_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    enum { ARG_channel, ARG_queue };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_channel, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 1}},
        {QN_QSTR_queue, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 128}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all_kw_array(n_args, n_kw, args, QN_ARRAY_SIZE(allowed), allowed, vals);
    qn_int_t channel = qn_arg_validate_int_range(vals[ARG_channel].u_int, 1, 165, QN_QSTR_channel);
    qn_arg_validate_int_min(vals[ARG_queue].u_int, 0, QN_QSTR_queue);
    wifi_monitor_obj_t *self = qn_obj_malloc(wifi_monitor_obj_t, &wifi_monitor_type);
    self->channel = (uint8_t)channel;
    return QN_OBJ_FROM_PTR(self);
}

static qn_obj_t monitor_get_channel(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(((wifi_monitor_obj_t *)QN_OBJ_TO_PTR(self_in))->channel);
}
static qn_obj_t monitor_set_channel(qn_obj_t self_in, qn_obj_t value) {
    qn_int_t channel = qn_arg_validate_int_range(qn_obj_get_int(value), 1, 165, QN_QSTR_channel);
    ((wifi_monitor_obj_t *)QN_OBJ_TO_PTR(self_in))->channel = (uint8_t)channel;
    return qn_const_none;
}
KV_READ_WRITE_PROPERTY(monitor_channel, monitor_get_channel, monitor_set_channel);

static qn_obj_t monitor_get_zero(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(0);
}
KV_READ_ONLY_PROPERTY(monitor_queue, monitor_get_zero);
KV_READ_ONLY_PROPERTY(monitor_lost, monitor_get_zero);
KV_READ_ONLY_PROPERTY(monitor_queued, monitor_get_zero);

static qn_obj_t monitor_packet(qn_obj_t self_in) {
    raise_deinited_error();
}
static QN_DEFINE_CONST_FUN_OBJ_1(monitor_packet_obj, monitor_packet);

static qn_obj_t monitor_deinit(qn_obj_t self_in) {
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(monitor_deinit_obj, monitor_deinit);

static const qn_rom_map_elem_t monitor_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_channel), QN_ROM_PTR(&monitor_channel_obj)},
    {QN_ROM_QSTR(QN_QSTR_queue), QN_ROM_PTR(&monitor_queue_obj)},
    {QN_ROM_QSTR(QN_QSTR_lost), QN_ROM_PTR(&monitor_lost_obj)},
    {QN_ROM_QSTR(QN_QSTR_queued), QN_ROM_PTR(&monitor_queued_obj)},
    {QN_ROM_QSTR(QN_QSTR_packet), QN_ROM_PTR(&monitor_packet_obj)},
    {QN_ROM_QSTR(QN_QSTR_deinit), QN_ROM_PTR(&monitor_deinit_obj)},
    {QN_ROM_QSTR(QN_QSTR___del__), QN_ROM_PTR(&monitor_deinit_obj)},
};
static QN_DEFINE_CONST_DICT(monitor_locals, monitor_locals_table);
QN_DEFINE_CONST_OBJ_TYPE(wifi_monitor_type, QN_QSTR_Monitor, QN_TYPE_FLAG_SPECIAL_ACCESSORS, make_new,
                         monitor_make_new, locals_dict, &monitor_locals);
