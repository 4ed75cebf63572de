// Calendar arithmetic over the proleptic Gregorian calendar (UTC, no leap seconds): seconds since
// 2000-01-01 00:00:00 to and from year/month/day hour:minute:second, weekday and day of the year.
#pragma once
#include <stdbool.h>
#include <stdint.h>

// 1970-01-01 to 2000-01-01.
#define TIMEUTILS_SECONDS_1970_TO_2000 (946684800LL)

typedef struct _timeutils_struct_time_t {
    int32_t tm_year;  // e.g. 2024
    uint8_t tm_mon;   // 1-12
    uint8_t tm_mday;  // 1-31
    uint8_t tm_hour;
    uint8_t tm_min;
    uint8_t tm_sec;
    uint8_t tm_wday;   // 0 = Monday
    uint16_t tm_yday;  // 1 = 1 January
} timeutils_struct_time_t;

bool timeutils_is_leap_year(int64_t year);
// month 1-12.
uint8_t timeutils_days_in_month(int64_t year, uint8_t month);
// 1-366 for a valid date.
uint16_t timeutils_year_day(int64_t year, uint8_t month, uint8_t mday);

// Any instant; negative values are before 2000. Years must fit tm_year (about +-5.8 million years
// from 2000 always do).
void timeutils_seconds_since_2000_to_struct_time(int64_t seconds, timeutils_struct_time_t *tm);

// The inverse, with every field normalised by carrying in both directions: months beyond 1-12 move
// the year, days beyond the month move across month ends, and so on. Fields are limited to 32 bits,
// which keeps the result far inside 64 bits.
int64_t timeutils_seconds_since_2000(int32_t year, int32_t month, int32_t mday, int32_t hour, int32_t minute,
                                     int32_t second);
