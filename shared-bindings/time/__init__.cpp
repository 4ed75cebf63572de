// The `time` module's functions and its struct_time type (a tuple of 9 fields with names).
// Relies on supervisor/shared/tick.h and delay.h for the clock and sleeping, shared/timeutils for dates.
#include "shared-bindings/time/__init__.h"
#include <math.h>
#include "py/objmodule.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared/timeutils/timeutils.h"
#include "supervisor/port.h"
#include "supervisor/shared/delay.h"
#include "supervisor/shared/tick.h"

// Gives Python a monotonic clock, sleeping and conversion between timestamps and calendar fields.
// Timestamps count from 1970 while the timeutils functions count from 2000, so localtime subtracts
// the offset after range-checking its argument and mktime adds it back before checking the result.
// A struct_time is an ordinary tuple whose type pointer has been replaced, which lets the tuple
// handlers serve it unchanged. With no real-time clock, time() and localtime() without a timestamp
// raise RuntimeError.
#define STRUCT_TIME_FIELDS (9)
// Seconds since 1970 are an unsigned 32-bit count: up to 2106-02-07 06:28:15.
#define TIMESTAMP_MAX (0xffffffffLL)

// ---- struct_time ----

static const uint16_t struct_time_field_names[STRUCT_TIME_FIELDS] = {
    QN_QSTR_tm_year, QN_QSTR_tm_mon, QN_QSTR_tm_mday, QN_QSTR_tm_hour, QN_QSTR_tm_min,
    QN_QSTR_tm_sec,  QN_QSTR_tm_wday, QN_QSTR_tm_yday, QN_QSTR_tm_isdst,
};

// Builds a plain tuple and then retags it. Items must hold at least nine objects, so callers check
// the length first.
static qn_obj_t struct_time_from_items(const qn_obj_t *items) {
    qn_obj_tuple_t *t = (qn_obj_tuple_t *)QN_OBJ_TO_PTR(qn_obj_new_tuple(STRUCT_TIME_FIELDS, items));
    t->base.type = &struct_time_type_obj;
    return QN_OBJ_FROM_PTR(t);
}

qn_obj_t struct_time_from_tm(int32_t year, int32_t mon, int32_t mday, int32_t hour, int32_t min, int32_t sec,
                             int32_t wday, int32_t yday, int32_t isdst) {
    // The order must match struct_time_field_names, since attribute lookup and printing pair names
    // with items by index.
    const qn_obj_t items[STRUCT_TIME_FIELDS] = {
        qn_obj_new_int(year), qn_obj_new_int(mon),  qn_obj_new_int(mday),
        qn_obj_new_int(hour), qn_obj_new_int(min),  qn_obj_new_int(sec),
        qn_obj_new_int(wday), qn_obj_new_int(yday), qn_obj_new_int(isdst),
    };
    return struct_time_from_items(items);
}

static qn_obj_t struct_time_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 1, 1, false);
    size_t len;
    qn_obj_t *items;
    qn_obj_get_array(args[0], &len, &items);
    qn_arg_validate_length(len, STRUCT_TIME_FIELDS, QN_QSTR_value);
    return struct_time_from_items(items);
}

static void struct_time_print(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind) {
    const qn_obj_tuple_t *t = (const qn_obj_tuple_t *)QN_OBJ_TO_PTR(o);
    qn_printf(print, "%q(", QN_QSTR_struct_time);
    // Prints each field with its name, as in struct_time(tm_year=2024, tm_mon=1, and so on; the
    // first one goes without the comma.
    for (size_t i = 0; i < STRUCT_TIME_FIELDS; i++) {
        qn_printf(print, i == 0 ? "%q=" : ", %q=", struct_time_field_names[i]);
        qn_obj_print_helper(print, t->items[i], PRINT_REPR);
    }
    qn_printf(print, ")");
}

// On a load dest[0] arrives as QN_OBJ_NULL and receives the value. The index of the matching name
// is the index of the item: tm_min is name 4, so items[4] is returned.
static void struct_time_attr(qn_obj_t self, qstr attr, qn_obj_t *dest) {
    if (dest[0] != QN_OBJ_NULL) {
        return;  // read-only: stores and deletes fail
    }
    for (size_t i = 0; i < STRUCT_TIME_FIELDS; i++) {
        if (struct_time_field_names[i] == attr) {
            dest[0] = ((const qn_obj_tuple_t *)QN_OBJ_TO_PTR(self))->items[i];
            return;
        }
    }
    dest[1] = QN_OBJ_SENTINEL;  // go on to the member table (count, index)
}

static const qn_rom_map_elem_t struct_time_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_count), QN_ROM_PTR(&qn_obj_tuple_count_obj)},
    {QN_ROM_QSTR(QN_QSTR_index), QN_ROM_PTR(&qn_obj_tuple_index_obj)},
};
static QN_DEFINE_CONST_DICT(struct_time_locals_dict, struct_time_locals_table);

// Compares equal to a tuple of the same items, either way round.
QN_DEFINE_CONST_OBJ_TYPE(struct_time_type_obj, QN_QSTR_struct_time, QN_TYPE_FLAG_EQ_ANY_TYPE, make_new, struct_time_make_new,
                         print, struct_time_print, unary_op, qn_obj_tuple_unary_op, binary_op, qn_obj_tuple_binary_op,
                         attr, struct_time_attr, subscr, qn_obj_tuple_subscr, iter, (const void *)qn_obj_tuple_getiter,
                         parent, &qn_type_tuple, locals_dict, &struct_time_locals_dict);

// ---- clock and sleeping ----

uint64_t time_ns_from_raw_ticks(uint64_t ticks, uint8_t subticks) {
    // A tick is 976562.5 ns, so the half is added as ticks / 2 to stay in integers: 1024 ticks
    // give 999999488 + 512 = 1000000000 ns exactly. A subtick is rounded to 30518 ns; 31 of them
    // make 946058 ns, still less than one tick, so time does not step back at a tick boundary.
    return ticks * 976562 + ticks / 2 + (uint64_t)subticks * 30518;
}

// From 16384 s of uptime, about 4.5 hours, neighbouring floats are about 2 ms apart;
// time_monotonic_ns keeps its integer precision.
qn_obj_t time_monotonic(void) {
    // Single precision, as every float here: the resolution coarsens as uptime grows.
    return qn_obj_new_float((qn_float_t)supervisor_ticks_ms64() / 1000.0f);
}

qn_obj_t time_monotonic_ns(void) {
    uint8_t subticks;
    // Ticks and subticks come from one call, so that both parts belong to the same reading.
    uint64_t ticks = port_get_raw_ticks(&subticks);
    return qn_obj_new_int_from_ull(time_ns_from_raw_ticks(ticks, subticks));
}

// The longest single delay; longer sleeps are made of several.
#define DELAY_CHUNK_MS (0xffffffffULL)
// Far beyond any uptime, and small enough that every millisecond count below it is exact in 64 bits.
#define SLEEP_MS_LIMIT (9.0e18)

qn_obj_t time_sleep(qn_obj_t seconds_o) {
    uint64_t ms;
    if (qn_obj_is_float(seconds_o)) {
        // Adding 0.5 before the truncation rounds to the nearest millisecond: 0.0006 s becomes 1.1
        // and sleeps 1 ms. A tiny negative such as -0.0004 gives 0.1 and counts as zero, while
        // -0.001 gives -0.5 and is refused.
        double ms_f = (double)qn_obj_float_get(seconds_o) * 1000.0 + 0.5;
        // NaN fails both comparisons below, so it never reaches the conversion.
        if (!(ms_f >= 0.0)) {
            if (isnan(ms_f)) {
                qn_raise_msg_varg(&qn_type_ValueError, QN_ERROR_TEXT("%q out of range"), QN_QSTR_seconds);
            }
            qn_raise_msg_varg(&qn_type_ValueError, QN_ERROR_TEXT("%q must be >= %d"), QN_QSTR_seconds, 0);
        }
        // Also stops infinity; converting a double too large for uint64_t would be undefined
        // behaviour.
        if (!(ms_f < SLEEP_MS_LIMIT)) {
            qn_raise_msg_varg(&qn_type_ValueError, QN_ERROR_TEXT("%q out of range"), QN_QSTR_seconds);
        }
        ms = (uint64_t)ms_f;
    } else {
        // Widened before multiplying, because 3000000 s is already 3000000000 ms, beyond a signed
        // 32-bit integer.
        int64_t ms_i = (int64_t)qn_obj_get_int(seconds_o) * 1000;
        if (ms_i < 0) {
            qn_raise_msg_varg(&qn_type_ValueError, QN_ERROR_TEXT("%q must be >= %d"), QN_QSTR_seconds, 0);
        }
        ms = (uint64_t)ms_i;
    }
    // A pending exception ends the sleep between chunks and is left pending, not raised here. A
    // sleep of 0 skips the delay entirely.
    while (ms > 0 && qn_state_ctx.thread.qn_pending_exception == QN_OBJ_NULL) {
        // For 5000000000 ms the first chunk is 4294967295 ms and the second 705032705 ms, so each
        // fits in 32 bits.
        uint64_t chunk = ms < DELAY_CHUNK_MS ? ms : DELAY_CHUNK_MS;
        qn_hal_delay_ms((qn_uint_t)chunk);
        ms -= chunk;
    }
    return qn_const_none;
}

// ---- calendar ----

QN_NORETURN static void raise_timestamp_out_of_range(void) {
    qn_raise_msg(&qn_type_OverflowError, QN_ERROR_TEXT("timestamp out of range for platform time_t"));
}

// Seconds since 1970 from an int or float (truncated towards zero), within the unsigned 32-bit range.
static int64_t timestamp_from_obj(qn_obj_t o) {
    int64_t secs;
    if (qn_obj_is_float(o)) {
        qn_float_t f = qn_obj_float_get(o);
        // Tested on its own because NaN would also fail the range check below and be reported as
        // an overflow.
        if (isnan(f)) {
            qn_raise_ValueError(QN_ERROR_TEXT("can't convert NaN to int"));
        }
        // The upper bound is 2^32, which a float holds exactly, whereas 2^32 - 1 would round up to
        // it. Values between -1 and 0 truncate to 0 and are refused by the final check.
        if (!(f > -1.0f && f < (qn_float_t)(TIMESTAMP_MAX + 1))) {
            raise_timestamp_out_of_range();
        }
        secs = (int64_t)f;
    } else if (qn_obj_is_type(o, &qn_type_int)) {
        // A big integer: range-check it as a number before taking its low 32 bits.
        if (qn_obj_is_true(qn_binary_op(QN_BINARY_OP_LESS, o, QN_OBJ_NEW_SMALL_INT(0))) ||
            qn_obj_is_true(qn_binary_op(QN_BINARY_OP_MORE, o, qn_obj_new_int_from_ll(TIMESTAMP_MAX)))) {
            raise_timestamp_out_of_range();
        }
        // After the range check the low 32 bits are the whole value. The unsigned cast matters
        // where the integer type is 32 bits wide: 3000000000 would otherwise read as -1294967296.
        secs = (int64_t)(uint32_t)qn_obj_get_int_truncated(o);
    } else {
        secs = qn_obj_get_int(o);
    }
    // Applies to all three branches. The lower bound is the start of 2000, so the offset
    // subtracted in time_localtime cannot give a negative count.
    if (secs < TIMEUTILS_SECONDS_1970_TO_2000 || secs > TIMESTAMP_MAX) {
        raise_timestamp_out_of_range();
    }
    return secs;
}

QN_NORETURN static void raise_no_rtc(void) {
    qn_raise_RuntimeError(QN_ERROR_TEXT("RTC is not supported on this board"));
}

qn_obj_t time_localtime(size_t n_args, const qn_obj_t *args) {
    // None is treated like a missing argument, and args[0] is read only if there is one.
    if (n_args == 0 || args[0] == qn_const_none) {
        raise_no_rtc();
    }
    int64_t secs = timestamp_from_obj(args[0]);
    timeutils_struct_time_t tm;
    timeutils_seconds_since_2000_to_struct_time(secs - TIMEUTILS_SECONDS_1970_TO_2000, &tm);
    // The final -1 means that it is unknown whether daylight saving time applies.
    return struct_time_from_tm(tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday,
                               tm.tm_yday, -1);
}

qn_obj_t time_mktime(qn_obj_t t) {
    // The type is tested first because qn_obj_get_array would accept a list as well.
    if (!qn_obj_is_type(t, &qn_type_tuple) && !qn_obj_is_type(t, &struct_time_type_obj)) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("%q must be of type %q, not %q"), QN_QSTR_value,
                          QN_QSTR_tuple, (qstr)qn_obj_get_type(t)->name);
    }
    size_t len;
    qn_obj_t *items;
    qn_obj_get_array(t, &len, &items);
    if (len != STRUCT_TIME_FIELDS) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("function takes %d positional arguments but %d were given"),
                          STRUCT_TIME_FIELDS, (int)len);
    }
    // Read every field before using any: a field's conversion may run Python code.
    qn_int_t fields[6];
    // Only year to second are read; weekday, day of the year and the daylight saving flag have no
    // effect on the result.
    for (size_t i = 0; i < 6; i++) {
        fields[i] = qn_obj_get_int(items[i]);
    }
    // Earlier years are refused before the call below, whose count starts at 2000.
    if (fields[0] < 2000) {
        qn_raise_msg_varg(&qn_type_OverflowError, QN_ERROR_TEXT("%q out of range"), QN_QSTR_tm_year);
    }
    // For 2000-01-01 00:00:10 timeutils gives 10, so the result is the offset plus 10.
    int64_t secs = TIMEUTILS_SECONDS_1970_TO_2000 +
                   timeutils_seconds_since_2000(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
    if (secs < 0 || secs > TIMESTAMP_MAX) {
        raise_timestamp_out_of_range();
    }
    // Built as unsigned, since results from 2038 on can exceed a signed 32-bit integer.
    return qn_obj_new_int_from_uint((qn_uint_t)secs);
}

qn_obj_t time_time(void) {
    raise_no_rtc();
}

// ---- the module table ----

static QN_DEFINE_CONST_FUN_OBJ_0(time_monotonic_obj, time_monotonic);
static QN_DEFINE_CONST_FUN_OBJ_1(time_sleep_obj, time_sleep);
// The declared limits mean time_localtime receives either no argument or one.
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(time_localtime_obj, 0, 1, time_localtime);
static QN_DEFINE_CONST_FUN_OBJ_1(time_mktime_obj, time_mktime);
static QN_DEFINE_CONST_FUN_OBJ_0(time_monotonic_ns_obj, time_monotonic_ns);
static QN_DEFINE_CONST_FUN_OBJ_0(time_time_obj, time_time);

static const qn_rom_map_elem_t time_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_time)},
    {QN_ROM_QSTR(QN_QSTR_monotonic), QN_ROM_PTR(&time_monotonic_obj)},
    {QN_ROM_QSTR(QN_QSTR_sleep), QN_ROM_PTR(&time_sleep_obj)},
    {QN_ROM_QSTR(QN_QSTR_struct_time), QN_ROM_PTR(&struct_time_type_obj)},
    {QN_ROM_QSTR(QN_QSTR_localtime), QN_ROM_PTR(&time_localtime_obj)},
    {QN_ROM_QSTR(QN_QSTR_mktime), QN_ROM_PTR(&time_mktime_obj)},
    {QN_ROM_QSTR(QN_QSTR_monotonic_ns), QN_ROM_PTR(&time_monotonic_ns_obj)},
    {QN_ROM_QSTR(QN_QSTR_time), QN_ROM_PTR(&time_time_obj)},
};
QN_DEFINE_MODULE(qn_module_time, time_module_globals_table);
