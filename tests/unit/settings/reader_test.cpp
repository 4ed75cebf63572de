// The settings reader over in-memory texts: accepted and rejected forms, fixed-buffer rules, the typed
// getters with their reports, and the size and delay checks. Relies on tests/support/settings_text.h.
#include <gtest/gtest.h>
#include <math.h>
#include <string>
#include <vector>
#include "support/settings_text.h"

namespace {

// Feeds small settings texts to the reader without an interpreter and checks the error code, the
// value, the caller's untouched default and the printed report. Nearly the whole suite is tables:
// each row installs its text with use(), runs one lookup and compares the outcome. The plain
// lookup comes first, then the string, integer and float getters built on the same text forms,
// then the size and delay checks with their fallback values. Reports gather in one shared string,
// which tests must clear between rows, and TearDown checks that opens and closes balance over the
// whole test.
std::string report;

// Appends, so a report sent in several pieces is still collected whole.
void report_strn(void *, const char *str, size_t len) {
    report.append(str, len);
}

const qn_print_t report_print = {nullptr, report_strn};

class SettingsReader : public ::testing::Test {
protected:
    // Keeps the current text alive while lookups read it through the pointer given by use().
    std::string text;

    void SetUp() override {
        report.clear();
        // Static counters keep their totals across tests, so they start again from zero for the
        // balance check in TearDown.
        SettingsText::opens = SettingsText::closes = 0;
        settings_set_report_print(&report_print);
    }

    void TearDown() override {
        // Every way out of a lookup closes the text.
        EXPECT_EQ(SettingsText::opens, SettingsText::closes);
        // Both hooks are global; clearing them keeps later tests from reading this fixture's text
        // or printing into its report.
        settings_set_opener(nullptr);
        settings_set_report_print(nullptr);
    }

    // May be called many times in one test. Each call replaces the previous text, so lookups after
    // it see only the new one.
    void use(const std::string &t) {
        text = t;
        SettingsText::use(text.data(), text.size());
    }
};

// Builds the exact report expected, for example "An error occurred while retrieving 'A':", CR LF,
// "Invalid format", LF. The two line ends differ, and the comparisons are exact, so a change in
// the reporter's line ends must be made here too.
std::string error_report(const char *key, const char *reason) {
    return std::string("An error occurred while retrieving '") + key + "':\r\n" + reason + "\n";
}

// One row of the lookup table. For a failing row, value and quoted are fillers and are not
// compared.
struct LookupCase {
    const char *name;
    // A std::string rather than a C string, because some rows hold zero bytes and pass their
    // length explicitly: "A = 1", a zero, LF and "B = 2" with its LF make 13.
    std::string file;
    const char *key;
    settings_err_t err;
    std::string value;  // when SETTINGS_OK
    bool quoted;
};

// Through the plain fixed-buffer lookup, with room to spare: what each form of line gives.
TEST_F(SettingsReader, LookupTable) {
    const std::vector<LookupCase> cases = {
        {"bare", "A = 1\n", "A", SETTINGS_OK, "1", false},
        {"comment after bare", "KORVY_WEB_API_PORT = 8080 # comment\n", "KORVY_WEB_API_PORT", SETTINGS_OK, "8080", false},
        {"no blanks, no final LF", "KORVY_WEB_API_PORT=8080", "KORVY_WEB_API_PORT", SETTINGS_OK, "8080", false},
        {"longer key is another key", "KORVY_WEB_API_PORTX = 1\n", "KORVY_WEB_API_PORT", SETTINGS_ERR_NOT_FOUND, "", false},
        {"shorter key is another key", "AB = 1\nA = 2\n", "A", SETTINGS_OK, "2", false},
        {"case-sensitive", "a = 1\n", "A", SETTINGS_ERR_NOT_FOUND, "", false},
        {"blanks kept inside, dropped at the end", "  A\t=\t  x  y \t\r\n", "A", SETTINGS_OK, "x  y", false},
        {"first of two", "A = 1\nA = 2\n", "A", SETTINGS_OK, "1", false},
        {"after comments and blank lines", "# A = 1\n\n   \n\t# x\nA = 2\n", "A", SETTINGS_OK, "2", false},
        {"a string line is not a key line", "B = \"A = 1\"\nA = 2", "A", SETTINGS_OK, "2", false},
        {"empty after comment mark", "A = # nothing\n", "A", SETTINGS_OK, "", false},
        {"empty", "A =\n", "A", SETTINGS_ERR_BAD_VALUE, "", false},
        {"empty at end of file", "A =  ", "A", SETTINGS_ERR_BAD_VALUE, "", false},
        {"empty with CR LF", "A = \r\n", "A", SETTINGS_ERR_BAD_VALUE, "", false},
        {"CR LF bare", "B = 1\r\nA = x\r\n", "A", SETTINGS_OK, "x", false},
        {"CR LF quoted", "A = \"x\"\r\n", "A", SETTINGS_OK, "x", true},
        {"quoted with comment", "A = \"x\"   # note\n", "A", SETTINGS_OK, "x", true},
        {"hash inside quotes", "KORVY_WIFI_SSID = \"net # one\"\n", "KORVY_WIFI_SSID", SETTINGS_OK, "net # one", true},
        {"text after closing quote", "A = \"x\" y\n", "A", SETTINGS_ERR_BAD_VALUE, "", false},
        {"empty string", "A = \"\"\n", "A", SETTINGS_OK, "", true},
        {"triple quotes", "A = \"\"\"x\"\"\"\n", "A", SETTINGS_ERR_BAD_VALUE, "", false},
        {"single quotes are bare text", "A = 'x'\n", "A", SETTINGS_OK, "'x'", false},
        {"escapes", "A = \"\\b\\t\\n\\v\\f\\r\\\\\\\"\\q\"", "A", SETTINGS_OK, "\b\t\n\v\f\r\\\"q", true},
        {"\\u two bytes", "A = \"\\u00e9\"", "A", SETTINGS_OK, "\xC3\xA9", true},
        {"\\u one byte", "A = \"\\u0041\"", "A", SETTINGS_OK, "A", true},
        {"\\u 7FF", "A = \"\\u07FF\"", "A", SETTINGS_OK, "\xDF\xBF", true},
        {"\\u FFFF", "A = \"\\uFFFF\"", "A", SETTINGS_OK, "\xEF\xBF\xBF", true},
        {"\\U four bytes", "A = \"\\U0001F600\"", "A", SETTINGS_OK, "\xF0\x9F\x98\x80", true},
        {"\\U last code point", "A = \"\\U0010ffff\"", "A", SETTINGS_OK, "\xF4\x8F\xBF\xBF", true},
        {"\\U beyond Unicode", "A = \"\\U00110000\"", "A", SETTINGS_ERR_UNICODE, "", false},
        {"\\U all ones", "A = \"\\UFFFFFFFF\"", "A", SETTINGS_ERR_UNICODE, "", false},
        {"\\u too short", "A = \"\\u12\"", "A", SETTINGS_ERR_BAD_VALUE, "", false},
        {"\\u with sign", "A = \"\\u+123\"", "A", SETTINGS_ERR_BAD_VALUE, "", false},
        {"\\u with prefix", "A = \"\\u0x12\"", "A", SETTINGS_ERR_BAD_VALUE, "", false},
        {"\\u with blank", "A = \"\\u 123\"", "A", SETTINGS_ERR_BAD_VALUE, "", false},
        {"\\u at end of file", "A = \"\\u00", "A", SETTINGS_ERR_BAD_VALUE, "", false},
        {"unterminated at line end", "A = \"abc\nB = 1\n", "A", SETTINGS_ERR_BAD_VALUE, "", false},
        {"unterminated at end of file", "A = \"abc", "A", SETTINGS_ERR_BAD_VALUE, "", false},
        {"backslash at end of file", "A = \"abc\\", "A", SETTINGS_ERR_BAD_VALUE, "", false},
        {"backslash before line feed", "A = \"ab\\\nc\"", "A", SETTINGS_ERR_BAD_VALUE, "", false},
        {"table header ends the search", "[section]\nA = 1\n", "A", SETTINGS_ERR_NOT_FOUND, "", false},
        {"indented table header", "B = 1\n  [t]\nA = 1\n", "A", SETTINGS_ERR_NOT_FOUND, "", false},
        {"key before the header", "A = 1\n[t]\nA = 2\n", "A", SETTINGS_OK, "1", false},
        {"key on the next line is no key", "A\n= 5\n", "A", SETTINGS_ERR_NOT_FOUND, "", false},
        {"quoted keys are not read", "\"A\" = 1\n", "A", SETTINGS_ERR_NOT_FOUND, "", false},
        {"dotted keys are other keys", "A.b = 1\n", "A", SETTINGS_ERR_NOT_FOUND, "", false},
        {"zero byte ends the file", std::string("A = 1\0\nB = 2\n", 13), "B", SETTINGS_ERR_NOT_FOUND, "", false},
        {"zero byte ends a bare value", std::string("A = ab\0cd\n", 10), "A", SETTINGS_OK, "ab", false},
        {"NUL escape cannot be terminated text", "A = \"ab\\u0000cd\"\n", "A", SETTINGS_ERR_BAD_VALUE, "", false},
        {"zero byte inside a string", std::string("A = \"ab\0\"\n", 10), "A", SETTINGS_ERR_BAD_VALUE, "", false},
        {"bytes beyond ASCII kept", "A = \"caf\xC3\xA9\"\nB = \xFF\xFE\n", "B", SETTINGS_OK, "\xFF\xFE", false},
        {"empty file", "", "A", SETTINGS_ERR_NOT_FOUND, "", false},
    };
    for (const LookupCase &c : cases) {
        use(c.file);
        char buf[64];
        // Filled with a non-zero byte, so a value stored without its terminator would not compare
        // equal.
        memset(buf, '*', sizeof buf);
        // Starts as the opposite of the expected answer, so a lookup that never sets the flag
        // fails the row.
        bool quoted = !c.quoted;
        settings_err_t err = settings_get_buf_terminated(c.key, buf, sizeof buf, &quoted);
        EXPECT_EQ(err, c.err) << c.name;
        if (c.err == SETTINGS_OK) {
            EXPECT_EQ(std::string(buf), c.value) << c.name;
            EXPECT_EQ(quoted, c.quoted) << c.name;
        }
    }
    EXPECT_EQ(report, "");  // the plain lookup never reports
}

TEST_F(SettingsReader, MissingFileIsOpenError) {
    use("A = 1\n");
    SettingsText::missing = true;
    char buf[8] = "dflt";
    EXPECT_EQ(settings_get_str("A", buf, sizeof buf), SETTINGS_ERR_OPEN);
    qn_int_t i = 3;
    EXPECT_EQ(settings_get_int("A", &i), SETTINGS_ERR_OPEN);
    EXPECT_EQ(i, 3);
    EXPECT_STREQ(buf, "dflt");
    // A file that cannot be opened is as quiet as a key that is not there; reports are kept for
    // values that are present but unusable.
    EXPECT_EQ(report, "");
}

// A read failing part way must not pass off the bytes before it as the value.
TEST_F(SettingsReader, ReadFailureIsNoValue) {
    use("A = 16384\n");
    // The six bytes before offset 6 are "A = 16". Taking the failure for the end of the file would
    // give 16, a well-formed integer, in place of an error.
    SettingsText::fail_at = 6;
    qn_int_t v = 8192;
    EXPECT_EQ(settings_get_int("A", &v), SETTINGS_ERR_OPEN);
    EXPECT_EQ(v, 8192);
    use("B = 1\nA = \"abcdef\"\n");
    // This time the read fails within the line of B, before A is reached. The answer must still be
    // the open error and not SETTINGS_ERR_NOT_FOUND, since the rest of the text is unknown.
    SettingsText::fail_at = 3;
    char buf[16] = "dflt";
    EXPECT_EQ(settings_get_str("A", buf, sizeof buf), SETTINGS_ERR_OPEN);
    EXPECT_STREQ(buf, "dflt");
    EXPECT_EQ(report, "");
}

// Text and terminator must fit len; a failing lookup leaves the buffer as it was.
TEST_F(SettingsReader, FixedBufferRules) {
    std::string ssid32(32, 's');
    struct {
        std::string file;
        size_t len;
        settings_err_t err;
        std::string value;
    } cases[] = {
        {"A = \"" + ssid32 + "\"", 33, SETTINGS_OK, ssid32},
        {"A = \"" + ssid32 + "s\"", 33, SETTINGS_ERR_LENGTH, ""},
        {"A = \"\"", 1, SETTINGS_OK, ""},
        {"A = \"x\"", 1, SETTINGS_ERR_LENGTH, ""},
        {"A = \"x\"", 0, SETTINGS_ERR_LENGTH, ""},
        {"A = \"ab\\u00e9\"", 5, SETTINGS_OK, "ab\xC3\xA9"},
        {"A = \"ab\\u00e9\"", 4, SETTINGS_ERR_LENGTH, ""},  // no half character
        {"A = abc          \n", 4, SETTINGS_OK, "abc"},    // dropped blanks need no room
        {"A = abc          d\n", 4, SETTINGS_ERR_LENGTH, ""},
    };
    for (auto &c : cases) {
        use(c.file);
        // Larger than the largest len in the table, so the byte at buf[len] exists and can serve
        // as a guard.
        char buf[48];
        memset(buf, '#', sizeof buf);
        // The null pointer shows that a caller who does not care whether the value was quoted may
        // leave the flag out.
        settings_err_t err = settings_get_buf_terminated("A", buf, c.len, nullptr);
        EXPECT_EQ(err, c.err) << c.file << " len " << c.len;
        if (err == SETTINGS_OK) {
            EXPECT_EQ(std::string(buf), c.value) << c.file;
            EXPECT_EQ(buf[c.len], '#') << "written past len: " << c.file;
        } else {
            // Compares the whole array, so a partly copied value is noticed even when it lies
            // within len.
            EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, '#')) << "touched: " << c.file;
        }
    }
}

// settings_get_str: quoted strings only; on every failure the caller's default survives whole, and the
// report names the key and the reason.
TEST_F(SettingsReader, StrGetterKeepsDefaultAndReports) {
    // The bare value is refused here although the plain lookup accepts it. Several rows put good
    // characters before the fault, so a getter that decoded straight into the caller's buffer
    // would already have overwritten "default" when the error turned up.
    struct {
        std::string file;
        settings_err_t err;
        const char *reason;  // null: nothing printed
    } cases[] = {
        {"KORVY_WIFI_SSID = net\n", SETTINGS_ERR_BAD_VALUE, "Invalid format"},
        {"KORVY_WIFI_SSID = \"" + std::string(33, 'n') + "\"\n", SETTINGS_ERR_LENGTH, "Internal error"},
        {"KORVY_WIFI_SSID = \"abcdef\\U00110000\"\n", SETTINGS_ERR_UNICODE, "Invalid unicode escape"},
        {"KORVY_WIFI_SSID = \"abcdefgh\\u12\"\n", SETTINGS_ERR_BAD_VALUE, "Invalid format"},
        {"KORVY_WIFI_SSID = \"abcdefghij\n", SETTINGS_ERR_BAD_VALUE, "Invalid format"},
        {"KORVY_WIFI_SSID = \"abcdefghij\" x\n", SETTINGS_ERR_BAD_VALUE, "Invalid format"},
        {"OTHER = \"x\"\n", SETTINGS_ERR_NOT_FOUND, nullptr},
        {"[wifi]\nKORVY_WIFI_SSID = \"x\"\n", SETTINGS_ERR_NOT_FOUND, nullptr},
    };
    for (auto &c : cases) {
        use(c.file);
        // The report string only grows, so each row has to start from an empty one.
        report.clear();
        char ssid[SETTINGS_WIFI_SSID_BUF_SIZE];
        // Gives the bytes after the terminator of "default" a known value, so the memcmp below
        // also sees writes there.
        memset(ssid, 0x55, sizeof ssid);
        strcpy(ssid, "default");
        char before[sizeof ssid];
        memcpy(before, ssid, sizeof ssid);
        EXPECT_EQ(settings_get_str(SETTINGS_KEY_WIFI_SSID, ssid, sizeof ssid), c.err) << c.file;
        EXPECT_EQ(memcmp(ssid, before, sizeof ssid), 0) << c.file;
        EXPECT_EQ(report, c.reason ? error_report("KORVY_WIFI_SSID", c.reason) : "") << c.file;
    }
    // The longest name that fits: 32 characters and the terminator fill the buffer, while 33
    // failed in the table above.
    use("KORVY_WIFI_SSID = \"" + std::string(32, 'n') + "\"\n");
    char ssid[SETTINGS_WIFI_SSID_BUF_SIZE];
    EXPECT_EQ(settings_get_str(SETTINGS_KEY_WIFI_SSID, ssid, sizeof ssid), SETTINGS_OK);
    EXPECT_EQ(std::string(ssid), std::string(32, 'n'));
}

TEST_F(SettingsReader, IntGetter) {
    // A leading 0 means octal, so 010 is 8 and 08 is malformed. Length is judged before value:
    // fifteen nines still fit the buffer and fail on range, while sixteen digits fail with
    // SETTINGS_ERR_LENGTH. The sign is part of the range check, which is why -0x80000000 is
    // accepted though 2147483648 is not.
    struct {
        const char *value;
        settings_err_t err;
        qn_int_t expect;
    } cases[] = {
        {"8080 # port", SETTINGS_OK, 8080},
        {"0x10", SETTINGS_OK, 16},
        {"0X1f", SETTINGS_OK, 31},
        {"010", SETTINGS_OK, 8},
        {"0", SETTINGS_OK, 0},
        {"-5", SETTINGS_OK, -5},
        {"+7", SETTINGS_OK, 7},
        {"-0x10", SETTINGS_OK, -16},
        {"2147483647", SETTINGS_OK, INT32_MAX},
        {"-2147483648", SETTINGS_OK, INT32_MIN},
        {"-0x80000000", SETTINGS_OK, INT32_MIN},
        // Out of the 32-bit range: rejected, never saturated or wrapped.
        {"2147483648", SETTINGS_ERR_BAD_VALUE, 0},
        {"-2147483649", SETTINGS_ERR_BAD_VALUE, 0},
        {"0xFFFFFFFF", SETTINGS_ERR_BAD_VALUE, 0},
        {"0x100000000", SETTINGS_ERR_BAD_VALUE, 0},
        {"999999999999999", SETTINGS_ERR_BAD_VALUE, 0},
        {"12abc", SETTINGS_ERR_BAD_VALUE, 0},
        {"08", SETTINGS_ERR_BAD_VALUE, 0},
        {"0x", SETTINGS_ERR_BAD_VALUE, 0},
        {"0b101", SETTINGS_ERR_BAD_VALUE, 0},
        {"1_000", SETTINGS_ERR_BAD_VALUE, 0},
        {"- 5", SETTINGS_ERR_BAD_VALUE, 0},
        {"--5", SETTINGS_ERR_BAD_VALUE, 0},
        {"5 6", SETTINGS_ERR_BAD_VALUE, 0},
        {"1.0", SETTINGS_ERR_BAD_VALUE, 0},
        {"\"5\"", SETTINGS_ERR_BAD_VALUE, 0},
        {"#", SETTINGS_ERR_BAD_VALUE, 0},
        {"1234567890123456", SETTINGS_ERR_LENGTH, 0},  // 16 bytes: beyond the integer buffer
    };
    for (auto &c : cases) {
        use(std::string("KORVY_WEB_API_PORT = ") + c.value + "\n");
        report.clear();
        // 80 stands for the caller's default and is no row's expected value, so a failing row that
        // stored anything, even 0, is noticed.
        qn_int_t v = 80;
        EXPECT_EQ(settings_get_int(SETTINGS_KEY_WEB_API_PORT, &v), c.err) << c.value;
        EXPECT_EQ(v, c.err == SETTINGS_OK ? c.expect : 80) << c.value;
        // The report follows the error code: a value too long for the buffer prints "Internal
        // error", and the other failures in this table print "Invalid format".
        const char *reason = c.err == SETTINGS_OK ? nullptr : c.err == SETTINGS_ERR_LENGTH ? "Internal error" : "Invalid format";
        EXPECT_EQ(report, reason ? error_report("KORVY_WEB_API_PORT", reason) : "") << c.value;
    }
}

TEST_F(SettingsReader, FloatGetter) {
    // Only lower-case inf is taken, with or without a sign, and hexadecimal is refused although
    // the integer getter accepts it. The last row is a valid number close to 1; it is refused for
    // its length and not shortened to fit.
    struct {
        const char *value;
        settings_err_t err;
        float expect;
    } cases[] = {
        {"1.5", SETTINGS_OK, 1.5f},
        {"-inf", SETTINGS_OK, -INFINITY},
        {"+inf", SETTINGS_OK, INFINITY},
        {"1_000.5", SETTINGS_OK, 1000.5f},
        {"1e3", SETTINGS_OK, 1000.0f},
        {"25E-2", SETTINGS_OK, 0.25f},
        {".5", SETTINGS_OK, 0.5f},
        {"5.", SETTINGS_OK, 5.0f},
        {"-0.0", SETTINGS_OK, -0.0f},
        {"7", SETTINGS_OK, 7.0f},
        {"infinity", SETTINGS_ERR_BAD_VALUE, 0},
        {"Inf", SETTINGS_ERR_BAD_VALUE, 0},
        {"nanx", SETTINGS_ERR_BAD_VALUE, 0},
        {"1e", SETTINGS_ERR_BAD_VALUE, 0},
        {"1.2.3", SETTINGS_ERR_BAD_VALUE, 0},
        {"0x10", SETTINGS_ERR_BAD_VALUE, 0},
        {"abc", SETTINGS_ERR_BAD_VALUE, 0},
        {"+", SETTINGS_ERR_BAD_VALUE, 0},
        {"\"1.0\"", SETTINGS_ERR_BAD_VALUE, 0},
        {"1.00000000000000000000000000000000000000000000001", SETTINGS_ERR_LENGTH, 0},
    };
    for (auto &c : cases) {
        // No line feed is added, so each number also ends at the end of the text.
        use(std::string("A = ") + c.value);
        float v = 2.0f;
        EXPECT_EQ(settings_get_float("A", &v), c.err) << c.value;
        float want = c.err == SETTINGS_OK ? c.expect : 2.0f;
        EXPECT_EQ(v, want) << c.value;
        // Needed beside the equality check because -0.0 and 0.0 compare equal.
        EXPECT_EQ(signbit(v), signbit(want)) << c.value;
    }
    // NaN keeps its sign from the text.
    use("A = nan\nB = -nan\n");
    float a = 0, b = 0;
    EXPECT_EQ(settings_get_float("A", &a), SETTINGS_OK);
    EXPECT_EQ(settings_get_float("B", &b), SETTINGS_OK);
    EXPECT_TRUE(isnan(a) && !signbit(a));
    EXPECT_TRUE(isnan(b) && signbit(b));
}

// The interpreter's sizes: values an interpreter cannot start in give the default, not a tiny heap.
TEST_F(SettingsReader, InterpreterSizesBelowTheMinimumUseTheDefault) {
    // The minimum itself is allowed: 4096 is used and 4095 gives the default. The negative row
    // would become a huge size if converted to unsigned, and 0x4000000000 would become 0 if cut to
    // 32 bits; both must give the default instead.
    struct {
        const char *file;
        size_t expect;
    } cases[] = {
        {"", KORVY_HEAP_START_SIZE_DEFAULT},
        {"KORVY_HEAP_START_SIZE = 16384\n", 16384},
        {"KORVY_HEAP_START_SIZE = 4096\n", SETTINGS_HEAP_START_SIZE_MIN},
        {"KORVY_HEAP_START_SIZE = 4095\n", KORVY_HEAP_START_SIZE_DEFAULT},
        {"KORVY_HEAP_START_SIZE = 16\n", KORVY_HEAP_START_SIZE_DEFAULT},
        {"KORVY_HEAP_START_SIZE = 0\n", KORVY_HEAP_START_SIZE_DEFAULT},
        {"KORVY_HEAP_START_SIZE = -8192\n", KORVY_HEAP_START_SIZE_DEFAULT},
        {"KORVY_HEAP_START_SIZE = 0x4000000000\n", KORVY_HEAP_START_SIZE_DEFAULT},
        {"KORVY_HEAP_START_SIZE = big\n", KORVY_HEAP_START_SIZE_DEFAULT},
    };
    for (auto &c : cases) {
        use(c.file);
        EXPECT_EQ(settings_get_size(SETTINGS_KEY_HEAP_START_SIZE, KORVY_HEAP_START_SIZE_DEFAULT,
                                    SETTINGS_HEAP_START_SIZE_MIN), c.expect) << c.file;
    }
    // The Python stack has its own minimum and default: 512 is too small and is replaced, while
    // 4096 is used as written.
    use("KORVY_PYSTACK_SIZE = 512\n");
    EXPECT_EQ(settings_get_size(SETTINGS_KEY_PYSTACK_SIZE, KORVY_PYSTACK_SIZE_DEFAULT, SETTINGS_PYSTACK_SIZE_MIN),
              (size_t)KORVY_PYSTACK_SIZE_DEFAULT);
    use("KORVY_PYSTACK_SIZE = 4096\n");
    EXPECT_EQ(settings_get_size(SETTINGS_KEY_PYSTACK_SIZE, KORVY_PYSTACK_SIZE_DEFAULT, SETTINGS_PYSTACK_SIZE_MIN),
              4096u);
}

// The boot window: NaN, negative and unrepresentable values give the default, never an undefined
// conversion to an unsigned count.
TEST_F(SettingsReader, SafeModeDelay) {
    // Negative zero counts as zero, but even -1e-9 is negative and gives the default. 0.7f lies
    // slightly below 0.7, so cutting off its exact product with 1000 would give 699, yet 700 is
    // expected. The upper edge is the 32-bit count: 4294967 seconds make 4294967000 ms, which fits
    // below 4294967295, and one second more does not.
    struct {
        float seconds;
        uint32_t ms;
    } conversions[] = {
        {0.0f, 0}, {-0.0f, 0}, {1.0f, 1000}, {1.5f, 1500}, {0.7f, 700}, {0.0004f, 0},
        {4294967.0f, 4294967000u}, {-1.0f, 1000}, {-1e-9f, 1000}, {NAN, 1000}, {-NAN, 1000},
        {INFINITY, 1000}, {-INFINITY, 1000}, {4294968.0f, 1000}, {4294967296.0f, 1000}, {1e38f, 1000},
    };
    for (auto &c : conversions) {
        EXPECT_EQ(settings_delay_ms_from_seconds(c.seconds, SETTINGS_SAFE_MODE_DELAY_MS_DEFAULT), c.ms) << c.seconds;
    }
    // The same rules from the text onwards: a missing key and a word that is no number also end in
    // the 1000 ms default, while an explicit 0 is kept as no delay.
    struct {
        const char *file;
        uint32_t ms;
    } files[] = {
        {"", 1000}, {"KORVY_SAFE_MODE_DELAY = 0\n", 0}, {"KORVY_SAFE_MODE_DELAY = 0.25\n", 250},
        {"KORVY_SAFE_MODE_DELAY = -1\n", 1000}, {"KORVY_SAFE_MODE_DELAY = nan\n", 1000},
        {"KORVY_SAFE_MODE_DELAY = inf\n", 1000}, {"KORVY_SAFE_MODE_DELAY = 1e30\n", 1000},
        {"KORVY_SAFE_MODE_DELAY = soon\n", 1000},
    };
    for (auto &f : files) {
        use(f.file);
        EXPECT_EQ(settings_get_safe_mode_delay_ms(), f.ms) << f.file;
    }
}

// Long lines are read through, never held: a key after a 100 KB comment and a 100 KB value line.
TEST_F(SettingsReader, LongLines) {
    use("# " + std::string(100000, 'x') + "\nB = " + std::string(100000, '9') + "\nA = 42\n");
    qn_int_t v = 0;
    EXPECT_EQ(settings_get_int("A", &v), SETTINGS_OK);
    EXPECT_EQ(v, 42);
    // B holds nothing but digits, yet no leading part of them may be returned; v must keep the 42
    // read from A.
    EXPECT_EQ(settings_get_int("B", &v), SETTINGS_ERR_LENGTH);
    EXPECT_EQ(v, 42);
    char buf[8] = "dflt";
    use("A = \"" + std::string(100000, 'y') + "\"\n");
    EXPECT_EQ(settings_get_str("A", buf, sizeof buf), SETTINGS_ERR_LENGTH);
    EXPECT_STREQ(buf, "dflt");
}

}  // namespace
