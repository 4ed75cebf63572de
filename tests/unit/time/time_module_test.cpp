// The time module's functions: sleep's argument rules and interruption, localtime and mktime over the
// unsigned 32-bit seconds since 1970 (leap years by the full Gregorian rule), and struct_time.
#include <math.h>
#include <string>
#include "shared-bindings/time/__init__.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "unit/ticks/ticks_fixture.h"

namespace {

std::string tm_text(int y, int mo, int d, int h, int mi, int s, int wd, int yd) {
    char buf[200];
    snprintf(buf, sizeof buf,
             "struct_time(tm_year=%d, tm_mon=%d, tm_mday=%d, tm_hour=%d, tm_min=%d, tm_sec=%d, tm_wday=%d, "
             "tm_yday=%d, tm_isdst=-1)",
             y, mo, d, h, mi, s, wd, yd);
    return buf;
}

qn_obj_t tuple_of(std::initializer_list<qn_obj_t> items) { return qn_obj_new_tuple(items.size(), items.begin()); }
// The last three fields are fillers that time_mktime ignores. Callers may pass fields out of range
// on purpose, such as month 13 or day 0.
qn_obj_t date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return tuple_of({I(y), I(mo), I(d), I(h), I(mi), I(s), I(0), I(0), I(-1)});
}
qn_obj_t localtime(qn_obj_t secs) { return time_localtime(1, &secs); }

class TimeModuleTest : public TicksTest {
  protected:
    void SetUp() override {
        TicksTest::SetUp();
        background_callback_reset();
        // Posting a wake-up first makes the idle call return at once and use up any wake-up left
        // by an earlier test. Without the post the call could block for good; without the pair a
        // stale wake-up could disturb the first sleep.
        port_wake_main_task();
        port_idle_until_interrupt();
    }
};

// ---- sleep ----

TEST_F(TimeModuleTest, SleepRejectsDurationsThatAreNotAFiniteNonNegativeNumber) {
    // The sign separates the two errors: minus infinity is reported as negative, while NaN, plus
    // infinity and the finite 1e30 are out of range.
    struct Case {
        qn_obj_t seconds;
        const char *error;
    } cases[] = {
        {I(-1), "ValueError: seconds must be >= 0"},
        {F(-0.5f), "ValueError: seconds must be >= 0"},
        {F(-INFINITY), "ValueError: seconds must be >= 0"},
        {F(NAN), "ValueError: seconds out of range"},
        {F(INFINITY), "ValueError: seconds out of range"},
        {F(1e30f), "ValueError: seconds out of range"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(raised(catch_raise([&] { time_sleep(c.seconds); })), c.error) << text_of(c.seconds);
    }
    EXPECT_EQ(raised(catch_raise([] { time_sleep(S("1")); })).rfind("TypeError: ", 0), 0u);
}

TEST_F(TimeModuleTest, SleepRoundsToMillisecondsAndZeroReturnsAtOnce) {
    // Half a millisecond either side of zero rounds to zero: no error, no wait.
    for (float s : {0.0f, 0.0004f, -0.0004f}) {
        // The clock is not advanced here, so a sleep that waited at all would stay blocked and the
        // join would fail.
        KThread sleeper([&] { time_sleep(F(s)); });
        EXPECT_TRUE(sleeper.join()) << s;
    }
    struct Case {
        qn_obj_t seconds;
        k_ticks_t kernel_ticks;
    } cases[] = {{I(1), 10000}, {F(0.125f), 1250}, {F(0.3749f), 3750}};
    // 0.3749 s is 374.9 ms and rounds to 375, hence 3750 kernel ticks; cutting the fraction would
    // give 3740. All three lengths are multiples of the 625-tick grid, so every case starts and
    // ends on it and the deadline can be checked to a single tick.
    for (const Case &c : cases) {
        KThread sleeper([&] { time_sleep(c.seconds); });
        ASSERT_TRUE(sleeper.blocked());
        sim_clock_advance(c.kernel_ticks - 1);
        EXPECT_FALSE(sleeper.done()) << text_of(c.seconds);
        sim_clock_advance(1);
        EXPECT_TRUE(sleeper.join()) << text_of(c.seconds);
    }
}

TEST_F(TimeModuleTest, CtrlCDuringALongSleepRaisesKeyboardInterruptAtOnce) {
    static qn_obj_t exc;
    exc = QN_OBJ_NULL;
    KThread sleeper([] {
        exc = catch_raise([] {
            time_sleep(I(10));
            // What the interpreter does at its next check after the call.
            qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
        });
    });
    ASSERT_TRUE(sleeper.blocked());
    int64_t start = k_uptime_ticks();
    sim_clock_advance(10000);
    EXPECT_FALSE(sleeper.done());
    in_isr([] {
        // The interrupt is scheduled before the wake-up so that the woken thread finds it; in the
        // other order the thread could look too early.
        qn_sched_keyboard_interrupt();
        port_wake_main_task_from_isr();
    });
    ASSERT_TRUE(sleeper.join());
    // Only the first of the ten seconds has passed and the join needed no further advance, so it
    // was the wake-up that ended the sleep.
    EXPECT_EQ(k_uptime_ticks() - start, 10000);
    EXPECT_TRUE(exc != QN_OBJ_NULL && qn_obj_exception_match(exc, &qn_type_KeyboardInterrupt));
}

// ---- localtime, mktime, time ----

TEST_F(TimeModuleTest, LocaltimeOverTheUnsigned32BitRangeFrom2000) {
    struct Case {
        qn_obj_t secs;
        std::string expected;
    } cases[] = {
        {I(946684800), tm_text(2000, 1, 1, 0, 0, 0, 5, 1)},
        {I(1000000000), tm_text(2001, 9, 9, 1, 46, 40, 6, 252)},
        // Floats reach beyond the small integers; these hold 20 significant bits, so the object word
        // keeps them exactly. 2100 is not a leap year: no 29 February.
        {F(4107538432.0f), tm_text(2100, 2, 28, 22, 53, 52, 6, 59)},
        {F(4107542528.0f), tm_text(2100, 3, 1, 0, 2, 8, 0, 60)},
        {F(4294963200.0f), tm_text(2106, 2, 7, 5, 20, 0, 6, 38)},
    };
    // Weekdays count from Monday as 0, days of the year from 1. The two times in 2100 lie 4096 s
    // apart and step from 28 February straight to 1 March, day 60. The last case is 4096 s short
    // of 2^32.
    for (const Case &c : cases) {
        EXPECT_EQ(text_of(localtime(c.secs)), c.expected);
    }
}

TEST_F(TimeModuleTest, LocaltimeRejectsTimesOutsideItsRangeAndWithoutSeconds) {
    const char *range = "OverflowError: timestamp out of range for platform time_t";
    struct Case {
        qn_obj_t secs;
        const char *error;
    } cases[] = {
        {I(946684799), range},
        {I(-1), range},
        {F(-1.0f), range},
        {F(4294967296.0f), range},
        {F(INFINITY), range},
        {F(NAN), "ValueError: can't convert NaN to int"},
        {qn_const_none, "RuntimeError: RTC is not supported on this board"},
    };
    // 946684799 is one second before 2000 and 4294967296 is 2^32, the first value past the
    // unsigned range. None behaves like a missing argument, and both end in the RTC error.
    for (const Case &c : cases) {
        EXPECT_EQ(raised(catch_raise([&] { localtime(c.secs); })), c.error) << text_of(c.secs);
    }
    EXPECT_RAISES("RuntimeError: RTC is not supported on this board", time_localtime(0, nullptr));
    EXPECT_RAISES("RuntimeError: RTC is not supported on this board", time_time());
}

TEST_F(TimeModuleTest, MktimeNormalisesFieldsAndIgnoresTheLastThree) {
    EXPECT_EQ(time_mktime(date(2000, 13, 1)), time_mktime(date(2001, 1, 1)));
    EXPECT_EQ(time_mktime(date(2001, 1, 1)), I(978307200));
    EXPECT_EQ(time_mktime(date(2000, 3, 0)), I(951782400));  // day 0 of March 2000 is 29 February
    // The lower limit applies to the year field, not to the result: second -1 of 2000 gives the
    // last second of 1999, yet the same moment written with year 1999 is rejected in the next
    // test.
    EXPECT_EQ(time_mktime(date(2000, 1, 1, 0, 0, -1)), I(946684799));
    EXPECT_EQ(time_mktime(tuple_of({I(2000), I(1), I(1), I(0), I(0), I(0), I(99), I(999), I(1)})), I(946684800));
    // A struct_time is accepted too.
    EXPECT_EQ(time_mktime(localtime(I(1000000000))), I(1000000000));
}

TEST_F(TimeModuleTest, MktimeRejectsWrongShapesAndYearsOutOfRange) {
    const char *range = "OverflowError: timestamp out of range for platform time_t";
    qn_obj_t list_items[9] = {I(2000), I(1), I(1), I(0), I(0), I(0), I(0), I(0), I(0)};
    // 06:28:16 on 7 February 2106 is exactly 2^32 s. Day -20000 lies 20001 days before 1 January
    // 2000, which is itself only 10957 days after the start of 1970. The largest small integer as
    // a year must not wrap round to a valid time.
    struct Case {
        qn_obj_t t;
        const char *error;
    } cases[] = {
        {qn_obj_new_list(9, list_items), "TypeError: value must be of type tuple, not list"},
        {tuple_of({I(2000), I(1), I(1), I(0), I(0), I(0), I(0), I(0)}),
         "TypeError: function takes 9 positional arguments but 8 were given"},
        {date(1999, 12, 31, 23, 59, 59), "OverflowError: tm_year out of range"},
        {date(2106, 2, 7, 6, 28, 16), range},
        {date(2000, 1, -20000), range},  // normalised to before 1970
        {date(QN_SMALL_INT_MAX, 1, 1), range},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(raised(catch_raise([&] { time_mktime(c.t); })), c.error) << text_of(c.t);
    }
}

// ---- struct_time ----

qn_obj_t struct_time_call(std::initializer_list<qn_obj_t> args) {
    return qn_call_function_n_kw(QN_OBJ_FROM_PTR(&struct_time_type_obj), args.size(), 0, args.begin());
}

TEST_F(TimeModuleTest, StructTimeIsATupleWithNamedFields) {
    qn_obj_t items[9] = {I(2024), I(2), I(29), I(12), I(30), I(15), I(3), I(60), I(0)};
    // A list is accepted here, although time_mktime insists on a tuple.
    qn_obj_t st = struct_time_call({qn_obj_new_list(9, items)});
    EXPECT_EQ(qn_load_attr(st, QN_QSTR_tm_year), I(2024));
    EXPECT_EQ(qn_load_attr(st, QN_QSTR_tm_isdst), I(0));
    EXPECT_EQ(qn_obj_subscr(st, I(2), QN_MARK_OBJ), I(29));
    EXPECT_EQ(qn_obj_len(st), I(9));
    EXPECT_TRUE(qn_obj_equal(st, qn_obj_new_tuple(9, items)));
    EXPECT_TRUE(qn_obj_is_subclass_fast(qn_obj_get_type(st), &qn_type_tuple));
    EXPECT_RAISES("AttributeError: can't set attribute 'tm_year'", qn_store_attr(st, QN_QSTR_tm_year, I(1)));
    EXPECT_RAISES("AttributeError: 'struct_time' object has no attribute 'year'", qn_load_attr(st, qstr_from_str("year")));
}

TEST_F(TimeModuleTest, StructTimeTakesOneSequenceOfNineItems) {
    // The items stay zeroed because each call is expected to fail on length, argument count or
    // argument type, not on the values.
    qn_obj_t items[9] = {};
    EXPECT_RAISES("ValueError: value length must be 9", struct_time_call({qn_obj_new_tuple(8, items)}));
    EXPECT_RAISES("TypeError: function takes 1 positional arguments but 2 were given",
                  struct_time_call({qn_obj_new_tuple(9, items), I(0)}));
    EXPECT_RAISES("TypeError: object 'int' isn't a tuple or list", struct_time_call({I(5)}));
}

}  // namespace

// A raw tick is 1/1024 s and holds 32 subticks. One tick is 976562.5 ns, cut to 976562; a subtick
// counts as 30518 whole ns, so 31 give 946058, still below a full tick. For the year, ticks times
// 10^9 would pass 2^64, so a plain 64-bit multiplication before the division would overflow.
TEST(MonotonicNs, NanosecondsOfRawTicks) {
    struct Case {
        uint64_t ticks;
        uint8_t subticks;
        uint64_t ns;
    } cases[] = {
        {0, 0, 0},
        {1, 0, 976562},
        {0, 31, 946058},
        {1024, 0, 1000000000},
        {1024, 16, 1000488288},
        // A year of uptime stays exact in whole seconds.
        {1024ull * 86400 * 365, 0, 86400ull * 365 * 1000000000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(time_ns_from_raw_ticks(c.ticks, c.subticks), c.ns) << c.ticks << "+" << (int)c.subticks;
    }
}
