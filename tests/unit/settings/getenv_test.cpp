// os.getenv and the typed Python objects of settings_get_obj over in-memory settings texts, under an
// interpreter. Relies on the shared interpreter fixture and tests/support/settings_text.h.
#include <math.h>
#include <string>
#include "py/runtime.h"
#include "shared-bindings/os/getenv.h"
#include "support/interp_fixture.h"
#include "support/settings_text.h"

namespace {

// Puts a real interpreter on top of settings text held in memory and looks keys up both as a
// program would, through os.getenv, and directly, through settings_get_obj. A test installs its
// text with use(), calls in, and compares the printed form of the object or of the exception that
// came out. The open and close counters and the captured print output are shared static state,
// reset in SetUp and checked in TearDown, so a lookup left by an exception is checked for leaks as
// well.
std::string printed;

void capture_strn(void *, const char *str, size_t len) {
    printed.append(str, len);
}

const qn_print_t capture = {nullptr, capture_strn};

class SettingsPython : public InterpreterTest<64 * 1024> {
protected:
    // Owns the bytes whose pointer and length use() hands over, so they stay valid for the rest of
    // the test.
    std::string text;

    void SetUp() override {
        InterpreterTest::SetUp();
        printed.clear();
        // The counters are static and carry over from test to test; without the reset, TearDown
        // would compare totals that include earlier tests.
        SettingsText::opens = SettingsText::closes = 0;
        settings_set_report_print(&capture);
    }

    void TearDown() override {
        EXPECT_EQ(SettingsText::opens, SettingsText::closes);
        EXPECT_EQ(printed, "");  // Python's lookups print nothing
        // The opener and the report printer outlive the fixture, so both are cleared here before
        // the interpreter goes down and the next test starts without them.
        settings_set_opener(nullptr);
        settings_set_report_print(nullptr);
        InterpreterTest::TearDown();
    }

    // The text is copied into the member first, because the pointer passed on must refer to the
    // member and not to the caller's temporary string.
    void use(const std::string &t) {
        text = t;
        SettingsText::use(text.data(), text.size());
    }

    static qn_obj_t str(const char *s) {
        return qn_obj_new_str_from_cstr(s);
    }

    // os.getenv(*pos, **kw) with keyword names given as C strings.
    static qn_obj_t getenv(std::initializer_list<qn_obj_t> pos,
                           std::initializer_list<std::pair<const char *, qn_obj_t>> kw = {}) {
        // Filled in call order: the positional values, then a name and a value for each keyword.
        // The call takes the number of pairs, not of slots, so key and default given by keyword
        // fill four slots with counts 0 and 2. Positional values plus twice the keywords must stay
        // within 8.
        qn_obj_t args[8];
        size_t n = 0;
        for (qn_obj_t a : pos) {
            args[n++] = a;
        }
        for (auto &k : kw) {
            args[n++] = QN_OBJ_NEW_QSTR(qstr_from_str(k.first));
            args[n++] = k.second;
        }
        return qn_call_function_n_kw(QN_OBJ_FROM_PTR(&os_getenv_obj), pos.size(), kw.size(), args);
    }

    // The text is made inside the guarded call, so an exception from the lookup or from printing
    // becomes the result and shows up in the comparison.
    static std::string repr_of_getenv(const char *key) {
        std::string out;
        qn_obj_t exc = catch_raise([&] { out = text_of(getenv({str(key)})); });
        return exc == QN_NULL_OBJ ? out : raised(exc);
    }
};

TEST_F(SettingsPython, GetenvGivesTheTextOrTheDefault) {
    // T stands below the [t] header, where the search has already ended. In RAW, 0x28 is not a
    // continuation byte, so the 0xC3 before it starts no valid character.
    use("KORVY_WIFI_SSID = net\n"
        "Q = \"net # one\"\n"
        "N = 5\n"
        "E = \"caf\\u00e9\"\n"
        "EMPTY = # nothing\n"
        "BAD = \"x\" y\n"
        "U = \"\\U00110000\"\n"
        "SURROGATE = \"\\ud800\"\n"
        "RAW = \xC3\x28\n"
        "NUL = \"a\\u0000b\"\n"
        "[t]\n"
        "T = 1\n");
    struct {
        const char *key;
        const char *repr;
    } cases[] = {
        {"KORVY_WIFI_SSID", "'net'"},  // bare text as written, unlike the string getter
        {"Q", "'net # one'"},
        {"N", "'5'"},
        {"E", "'caf\xC3\xA9'"},
        {"EMPTY", "''"},
        {"BAD", "None"},
        {"U", "None"},
        {"SURROGATE", "None"},  // no str holds a lone surrogate
        {"RAW", "None"},        // nor bytes that are not UTF-8
        {"NUL", "'a\\x00b'"},  // a str carries it whole
        {"T", "None"},
        {"MISSING", "None"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(repr_of_getenv(c.key), c.repr) << c.key;
    }
    // The default comes back as the object given, here the integer 7 and not the text '7'. A
    // malformed value falls back to it just as a missing key does.
    EXPECT_EQ(text_of(getenv({str("MISSING"), QN_OBJ_NEW_SMALL_INT(7)})), "7");
    EXPECT_EQ(text_of(getenv({str("BAD")}, {{"default", QN_OBJ_NEW_SMALL_INT(7)}})), "7");
    EXPECT_EQ(text_of(getenv({}, {{"key", str("N")}, {"default", str("d")}})), "'5'");
    EXPECT_EQ(text_of(getenv({str("N"), str("d")})), "'5'");
    // A key with a NUL inside must not match the key before the NUL.
    EXPECT_EQ(text_of(getenv({qn_obj_new_str("N\0x", 3)})), "None");
    SettingsText::missing = true;
    EXPECT_EQ(text_of(getenv({str("N"), str("d")})), "'d'");
}

TEST_F(SettingsPython, GetenvArgumentErrors) {
    use("A = 1\n");
    EXPECT_RAISES("TypeError: key must be of type str, not int", getenv({QN_OBJ_NEW_SMALL_INT(1)}));
    EXPECT_RAISES("TypeError: key must be of type str, not bytes", getenv({qn_obj_new_bytes((const byte *)"A", 1)}));
    EXPECT_RAISES("TypeError: 'key' argument required", getenv({}));
    EXPECT_RAISES("TypeError: 'key' argument required", getenv({}, {{"default", str("d")}}));
    EXPECT_RAISES("TypeError: unexpected keyword argument 'name'", getenv({str("A")}, {{"name", str("d")}}));
    // A key given both by position and by name is reported as an unexpected keyword, because the
    // positional value has already filled that parameter.
    EXPECT_RAISES("TypeError: unexpected keyword argument 'key'", getenv({str("A")}, {{"key", str("A")}}));
    // Only the exception class is checked here, so the wording for too many arguments may change.
    qn_obj_t exc = catch_raise([&] { getenv({str("A"), str("b"), str("c")}); });
    ASSERT_NE(exc, QN_NULL_OBJ);
    EXPECT_TRUE(qn_obj_is_subclass_fast(qn_obj_get_type(exc), &qn_type_TypeError)) << raised(exc);
}

// A value longer than any buffer comes back whole; one beyond the heap is a MemoryError, and the file is
// closed on the way out (checked in TearDown).
TEST_F(SettingsPython, GetenvLongValues) {
    std::string long_value(20000, 'v');
    use("A = \"" + long_value + "\"\nB = \"" + std::string(200000, 'w') + "\"\n");
    // Starts at 0, so a lookup that raised before the length was fetched would fail the comparison
    // below.
    size_t len = 0;
    EXPECT_RAISES("", {
        qn_obj_t v = getenv({str("A")});
        qn_obj_str_get_data(v, &len);
    });
    EXPECT_EQ(len, long_value.size());
    qn_obj_t exc = catch_raise([&] { getenv({str("B")}); });
    ASSERT_NE(exc, QN_NULL_OBJ);
    EXPECT_TRUE(qn_obj_is_subclass_fast(qn_obj_get_type(exc), &qn_type_MemoryError)) << raised(exc);
}

TEST_F(SettingsPython, TypedObjects) {
    // BIG is above 2147483647 and NEG is one below -2147483648, so both need integers wider than
    // 32 bits, which settings_get_int refuses.
    use("T = true\nF = false\nI = 5\nH = 0x10\nBIG = 3000000000\nNEG = -2147483649\n"
        "LONGINT = 1234567890123456\nFL = 5.0\nNINF = -inf\nS = \"hi\"\nWORD = hello\nUPPER = TRUE\n"
        "QT = \"true\"\nBADSTR = \"x\" y\nUNI = \"\\U00110000\"\n");
    struct {
        const char *key;
        settings_err_t err;
        const char *repr;
    } cases[] = {
        {"T", SETTINGS_OK, "True"},
        {"F", SETTINGS_OK, "False"},
        {"I", SETTINGS_OK, "5"},
        {"H", SETTINGS_OK, "16"},
        {"BIG", SETTINGS_OK, "3000000000"},
        {"NEG", SETTINGS_OK, "-2147483649"},
        {"FL", SETTINGS_OK, "5.0"},
        {"NINF", SETTINGS_OK, "-inf"},
        {"S", SETTINGS_OK, "'hi'"},
        {"QT", SETTINGS_OK, "'true'"},
        {"WORD", SETTINGS_ERR_BAD_VALUE, nullptr},
        {"UPPER", SETTINGS_ERR_BAD_VALUE, nullptr},
        {"BADSTR", SETTINGS_ERR_BAD_VALUE, nullptr},
        {"UNI", SETTINGS_ERR_UNICODE, nullptr},
        {"MISSING", SETTINGS_ERR_NOT_FOUND, nullptr},
    };
    for (auto &c : cases) {
        // Reset for each key, so the null check on failures proves that this lookup stored
        // nothing.
        qn_obj_t obj = QN_NULL_OBJ;
        EXPECT_EQ(settings_get_obj(c.key, &obj), c.err) << c.key;
        if (c.repr != nullptr) {
            EXPECT_EQ(text_of(obj), c.repr) << c.key;
        } else {
            EXPECT_EQ(obj, QN_NULL_OBJ) << c.key;
        }
    }
    // Past the integer buffer, digits are read as a float.
    qn_obj_t obj = QN_NULL_OBJ;
    // The 16 digits are one more than the integer buffer takes, so the type is checked as well as
    // the value.
    EXPECT_EQ(settings_get_obj("LONGINT", &obj), SETTINGS_OK);
    EXPECT_EQ(qn_obj_get_type(obj), &qn_type_float);
    EXPECT_NEAR(qn_obj_float_get(obj), 1234567890123456.0, 1e9);  // the word keeps 30 bits of the float
    SettingsText::missing = true;
    EXPECT_EQ(settings_get_obj("I", &obj), SETTINGS_ERR_OPEN);
}

}  // namespace
