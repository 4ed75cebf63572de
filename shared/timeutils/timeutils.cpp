// Calendar arithmetic by whole 400-year eras of 146097 days, in which the Gregorian leap rule repeats
// exactly; months are counted from March so that the leap day falls at the end of the counted year.
#include "shared/timeutils/timeutils.h"

// Turns a count of seconds into calendar fields and back by way of a day number. Both directions
// use years that begin on 1 March and split off whole eras with floor_div, so that the remaining
// sums stay inside one era and are not negative. No state is kept between calls.
#define DAYS_PER_ERA (146097)
// Days from 0000-03-01 to 2000-01-01.
#define DAYS_0000_03_01_TO_2000 (730425)
// 2000-01-01 was a Saturday.
#define WDAY_2000_01_01 (5)

// Rounds towards minus infinity, where C++ division truncates: -1 over 86400 gives -1, not 0, so
// the second before 2000 falls on day -1 at 23:59:59.
static int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool timeutils_is_leap_year(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

uint8_t timeutils_days_in_month(int64_t year, uint8_t month) {
    static const uint8_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && timeutils_is_leap_year(year) ? 29 : days[month - 1];
}

uint16_t timeutils_year_day(int64_t year, uint8_t month, uint8_t mday) {
    static const uint16_t before_month[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    uint16_t yday = (uint16_t)(before_month[month - 1] + mday);
    // The table is for a common year and the leap day counts only after February, so 1 March is
    // day 60, or 61 in a leap year.
    return month > 2 && timeutils_is_leap_year(year) ? (uint16_t)(yday + 1) : yday;
}

// Days since 2000-01-01 of the first of a month (1-12).
static int64_t days_since_2000(int64_t year, int64_t month) {
    int64_t y = month <= 2 ? year - 1 : year;
    int64_t era = floor_div(y, 400);
    int64_t year_of_era = y - era * 400;                        // 0-399
    int64_t month_from_march = month > 2 ? month - 3 : month + 9;  // 0-11
    // Five months from March hold 153 days, and the rounding spreads them: April (1) gives 155 / 5
    // = 31 and January (10) gives 1532 / 5 = 306.
    int64_t day_of_year = (153 * month_from_march + 2) / 5;     // of the first, in the March-based year
    int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * DAYS_PER_ERA + day_of_era - DAYS_0000_03_01_TO_2000;
}

void timeutils_seconds_since_2000_to_struct_time(int64_t seconds, timeutils_struct_time_t *tm) {
    int64_t days = floor_div(seconds, 86400);
    int64_t secs_of_day = seconds - days * 86400;
    tm->tm_hour = (uint8_t)(secs_of_day / 3600);
    tm->tm_min = (uint8_t)(secs_of_day / 60 % 60);
    tm->tm_sec = (uint8_t)(secs_of_day % 60);
    tm->tm_wday = (uint8_t)(days + WDAY_2000_01_01 - floor_div(days + WDAY_2000_01_01, 7) * 7);

    int64_t z = days + DAYS_0000_03_01_TO_2000;
    int64_t era = floor_div(z, DAYS_PER_ERA);
    int64_t day_of_era = z - era * DAYS_PER_ERA;  // 0-146096
    // Takes out the leap days before dividing by 365. The last term matters on the era's final
    // day: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);  // from 1 March
    int64_t month_from_march = (5 * day_of_year + 2) / 153;
    int64_t mday = day_of_year - (153 * month_from_march + 2) / 5 + 1;
    int64_t month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
    int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    tm->tm_year = (int32_t)year;
    tm->tm_mon = (uint8_t)month;
    tm->tm_mday = (uint8_t)mday;
    tm->tm_yday = timeutils_year_day(year, (uint8_t)month, (uint8_t)mday);
}

int64_t timeutils_seconds_since_2000(int32_t year, int32_t month, int32_t mday, int32_t hour, int32_t minute,
                                     int32_t second) {
    // Only the month needs carrying by hand: month 0 gives -1, which floors to the year before and
    // month -1 + 12 + 1 = 12. The other fields are added as plain counts, so day 0 is the last day
    // of the preceding month.
    int64_t months = (int64_t)month - 1;
    int64_t y = year + floor_div(months, 12);
    int64_t m = months - floor_div(months, 12) * 12 + 1;
    int64_t days = days_since_2000(y, m) + (int64_t)mday - 1;
    return days * 86400 + (int64_t)hour * 3600 + (int64_t)minute * 60 + second;
}
