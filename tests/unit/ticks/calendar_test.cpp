// Calendar arithmetic checked against CPython's time.gmtime and calendar.timegm, asked at test time
// (calendar_reference.py), over leap days of every year from 1970 to 2110, the ends of the
// unsigned 32-bit range, carried fields and a sweep across the whole range.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "shared/timeutils/timeutils.h"

namespace {

// Signed fields let a date hold values out of range, such as month -11 or second -1, which the
// conversion has to carry.
struct Fields {
    int32_t y, mo, d, h, mi, s;
};

std::string source_dir() {
    std::string f = __FILE__;
    return f.substr(0, f.rfind('/'));
}

// One answer line per request line, from the reference script.
std::vector<std::string> ask_cpython(const std::vector<std::string> &requests) {
    // popen gives a pipe in one direction only, so the requests reach the script through a
    // temporary file. Closing it flushes the buffered lines before the script starts reading.
    char path[] = "/tmp/kv_calendar_XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    FILE *in = fdopen(fd, "w");
    for (const std::string &r : requests) fprintf(in, "%s\n", r.c_str());
    fclose(in);
    std::string cmd = "/usr/bin/python3 " + source_dir() + "/calendar_reference.py < " + path;
    FILE *out = popen(cmd.c_str(), "r");
    std::vector<std::string> answers;
    char line[256];
    while (out != nullptr && fgets(line, sizeof line, out)) {
        answers.emplace_back(line, strcspn(line, "\n"));
    }
    // pclose waits for the script and returns its exit status. The -1 makes a failed popen fail
    // the same check. The file is unlinked after this, once the script no longer needs it.
    EXPECT_EQ(out != nullptr ? pclose(out) : -1, 0);
    unlink(path);
    return answers;
}

// The library counts from 2000, so the offset turns its result into a Unix timestamp, negative
// before 1970.
int64_t since_1970(const Fields &f) {
    return TIMEUTILS_SECONDS_1970_TO_2000 + timeutils_seconds_since_2000(f.y, f.mo, f.d, f.h, f.mi, f.s);
}

std::string fields_text(const Fields &f) {
    char buf[120];
    snprintf(buf, sizeof buf, "%d %d %d %d %d %d", f.y, f.mo, f.d, f.h, f.mi, f.s);
    return buf;
}

// The opposite direction, with weekday and day of the year added. Answers are compared as text, so
// the script must print these eight numbers in this order with single spaces.
std::string gmtime_text(int64_t t) {
    timeutils_struct_time_t tm;
    timeutils_seconds_since_2000_to_struct_time(t - TIMEUTILS_SECONDS_1970_TO_2000, &tm);
    char buf[120];
    snprintf(buf, sizeof buf, "%d %d %d %d %d %d %d %d", tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min,
             tm.tm_sec, tm.tm_wday, tm.tm_yday);
    return buf;
}

TEST(Calendar, MatchesCPythonBothWays) {
    // 2038-01-19 03:14:08 is 2^31 seconds after 1970, and the two dates in 2106 are 2^32 - 1 and
    // 2^32, where a 32-bit count would wrap.
    std::vector<Fields> dates = {
        {1970, 1, 1, 0, 0, 0},       {1999, 12, 31, 23, 59, 59}, {2000, 1, 1, 0, 0, 0},
        {2038, 1, 19, 3, 14, 8},     {2106, 2, 7, 6, 28, 15},    {2106, 2, 7, 6, 28, 16},
        {1900, 3, 1, 0, 0, 0},       {2400, 2, 29, 12, 0, 0},    {9999, 12, 31, 23, 59, 59},
        // Carried fields, in both directions.
        {2000, 13, 1, 0, 0, 0},      {2000, 0, 1, 0, 0, 0},      {2001, -11, 31, 0, 0, 0},
        {2000, 1, 0, 0, 0, 0},       {2000, 3, 0, 0, 0, 0},      {2100, 3, 0, 0, 0, 0},
        {2000, 2, 30, 0, 0, 0},      {2100, 2, 29, 0, 0, 0},     {2000, 1, 1, 0, 0, -1},
        {2000, 1, 1, 25, 61, 61},    {2000, 1, 1, -1, -1, -1},   {2000, 1, -20000, 0, 0, 0},
        {2000, 1200, 400, 0, 0, 0},  {2000, 1, 1, 0, 0, 2147483647}, {2000, 1, 1, 0, 0, -2147483647 - 1}, {2000, 1, 1, -100000, 1000000, 0},
    };
    // The range includes 2100, which divides by 4 but is not a leap year.
    for (int32_t y = 1970; y <= 2110; y++) {
        dates.push_back({y, 2, 28, 23, 59, 59});
        dates.push_back({y, 2, 29, 0, 0, 0});  // 1 March in common years
        dates.push_back({y, 3, 1, 0, 0, 0});
        dates.push_back({y, 12, 31, 23, 59, 59});
    }
    std::vector<int64_t> stamps;
    for (const Fields &f : dates) {
        // The second before and after each date makes the conversion cross day, month and year
        // ends from both sides.
        for (int64_t delta : {-1, 0, 1}) stamps.push_back(since_1970(f) + delta);
    }
    // The step is 29 days and 3593 seconds, so the time of day shifts along with the date; this
    // gives 1712 timestamps.
    for (int64_t t = 0; t <= 0x100000000LL; t += 86400LL * 29 + 3593) stamps.push_back(t);

    // One batch means Python starts once. Answers are matched by position, so dates come before
    // timestamps here and in the checks below.
    std::vector<std::string> requests;
    for (const Fields &f : dates) requests.push_back("f " + fields_text(f));
    for (int64_t t : stamps) requests.push_back("t " + std::to_string(t));
    std::vector<std::string> answers = ask_cpython(requests);
    // This has to stop the test: the loops below index answers without a bounds check.
    ASSERT_EQ(answers.size(), requests.size());

    size_t i = 0;
    for (const Fields &f : dates) {
        EXPECT_EQ(std::to_string(since_1970(f)), answers[i++]) << "date " << fields_text(f);
    }
    for (int64_t t : stamps) {
        EXPECT_EQ(gmtime_text(t), answers[i++]) << "timestamp " << t;
    }
}

TEST(Calendar, LeapYearRule) {
    struct Case {
        int64_t year;
        bool leap;
    } cases[] = {{2000, true}, {2004, true}, {2023, false}, {2100, false}, {1900, false}, {2400, true}};
    for (const Case &c : cases) {
        EXPECT_EQ(timeutils_is_leap_year(c.year), c.leap) << c.year;
        EXPECT_EQ(timeutils_days_in_month(c.year, 2), c.leap ? 29 : 28) << c.year;
        // Days of the year count from 1, so 31 December gives the length of the year.
        EXPECT_EQ(timeutils_year_day(c.year, 12, 31), c.leap ? 366 : 365) << c.year;
    }
}

}  // namespace
