// The `time` module: the monotonic clock, sleeping, and calendar conversion between seconds since
// 1970 and struct_time. Relies on the supervisor clock and delay and on shared/timeutils.
#pragma once
#include "py/obj.h"

extern const qn_obj_type_t struct_time_type_obj;

// struct_time from calendar fields (a named tuple of 9 small integers).
qn_obj_t struct_time_from_tm(int32_t year, int32_t mon, int32_t mday, int32_t hour, int32_t min, int32_t sec,
                             int32_t wday, int32_t yday, int32_t isdst);

// Nanoseconds for a raw-tick reading: 10^9/1024 per tick and about 10^9/32768 per subtick.
uint64_t time_ns_from_raw_ticks(uint64_t ticks, uint8_t subticks);

// The module's functions, in the module's order.
qn_obj_t time_monotonic(void);
qn_obj_t time_sleep(qn_obj_t seconds_o);
qn_obj_t time_localtime(size_t n_args, const qn_obj_t *args);
qn_obj_t time_mktime(qn_obj_t t);
qn_obj_t time_monotonic_ns(void);
qn_obj_t time_time(void);

