// Tab completion over the names of a small program in __main__: what a tab inserts, when it lists the
// candidates instead and how the list is laid out, module names after "import ", and lookups that fail.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "repl_fixture.h"

namespace {

struct Completed {
    int result;
    std::string inserted;  // the bytes to insert, or what was listed when result is -1
};

class AutocompleteTest : public ReplTest {
  protected:
    void SetUp() override {
        ReplTest::SetUp();
        ASSERT_EQ(run("import time\n"
                      "alpha_one = 1\n"
                      "alpha_two = 2\n"
                      "beta = 3\n"
                      "_hidden = 4\n"
                      "class K:\n"
                      "    value_a = 1\n"
                      "    value_b = 2\n"
                      "calls = []\n"
                      "class R:\n"
                      "    @property\n"
                      "    def boom(self):\n"
                      "        raise ValueError\n"
                      "    @property\n"
                      "    def spin(self):\n"
                      "        while True: pass\n"
                      "    @property\n"
                      "    def counted(self):\n"
                      "        calls.append(1)\n"
                      "        return K\n"
                      "    def __getattr__(self, name):\n"
                      "        calls.append(name)\n"
                      "        return K\n"
                      "r = R()\n"
                      "r.own = K\n"),
                  0);
    }
    Completed complete(const std::string &text) {
        vstr_t listed;
        qn_print_t print;
        vstr_init_print(&listed, 16, &print);
        const char *completion = nullptr;
        int n = qn_repl_autocomplete(text.data(), text.size(), &print, &completion);
        if (n < 0) {
            return {n, std::string(listed.buf, listed.len)};
        }
        return {n, n > 0 ? std::string(completion, (size_t)n) : ""};
    }
};

TEST_F(AutocompleteTest, InsertsWhatAllCandidatesShare) {
    const struct {
        const char *text;
        const char *inserted;
    } cases[] = {
        {"alp", "ha_"},              // two candidates agreeing beyond the prefix
        {"alpha_o", "ne"},           // one candidate
        {"x = alpha_t", "wo"},       // only the word before the cursor counts
        {"beta", ""},                // complete already
        {"time.mo", "notonic"},      // monotonic and monotonic_ns
        {"K.val", "ue_"},            // class attributes
        {"impo", "rt "},             // no name: the import keyword
        {"i", "mport "},
        {"import sy", "s"},          // module names after import
        {"import tim", "e"},
        {"gamma", ""},               // nothing at all
        {"nosuchname_zzz.a", ""},    // a dotted part never interned
        {"beta.nosuchname_zzz", ""}, // no attribute of that name
        {"r.bo", "om"},              // a property is a candidate; its getter is never run
        {"r.sp", "in"},              // not even one that never returns
        {"r.boom.x", ""},            // resolving through a property stops quietly
        {"r.counted.val", ""},
        {"r.own.val", "ue_"},        // an instance's own attribute resolves
        {"r.made_up.val", ""},       // __getattr__ is not called either
        {"alpha_one..x", ""},
    };
    for (const auto &c : cases) {
        qn_obj_t exc = catch_raise([&] {
            Completed got = complete(c.text);
            EXPECT_EQ(got.result, (int)strlen(c.inserted)) << c.text;
            EXPECT_EQ(got.inserted, c.inserted) << c.text;
        });
        EXPECT_EQ(raised(exc), "") << c.text;
    }
    EXPECT_EQ(run("assert calls == [], calls\n"), 0) << "completion ran a getter or __getattr__";
}

TEST_F(AutocompleteTest, ListsCandidatesWithNothingMoreInCommon) {
    EXPECT_EQ(complete("alpha_").inserted, "\nalpha_one       alpha_two\n");
    EXPECT_EQ(complete("alpha_").result, -1);
    EXPECT_EQ(complete("K.value_").inserted, "\nvalue_a         value_b\n");

    // A bare tab lists the public globals; after "import " every module but the private ones.
    std::string globals = complete("").inserted;
    for (const char *name : {"alpha_one", "alpha_two", "beta", "K", "R", "r", "time"}) {
        EXPECT_NE(globals.find(name), std::string::npos) << name << " in " << globals;
    }
    EXPECT_EQ(globals.find("_hidden"), std::string::npos) << globals;
    EXPECT_EQ(globals.find("__name__"), std::string::npos) << globals;
    std::string modules = complete("import ").inserted;
    for (const char *name : {"sys", "time", "gc", "builtins"}) {
        EXPECT_NE(modules.find(name), std::string::npos) << name << " in " << modules;
    }
    EXPECT_EQ(modules.find("__main__"), std::string::npos) << modules;
    EXPECT_EQ(modules.find("alpha"), std::string::npos) << "globals are not modules: " << modules;
}

TEST_F(AutocompleteTest, ListStartsEachNameAtASixteenColumnSlotWithinSixtyFourColumns) {
    // 16, 5, 14, 5 and 5 characters, interned in this order.
    ASSERT_EQ(run("lay_aaaaaaaaaaaa = 1\nlay_b = 2\nlay_cccccccccc = 3\nlay_d = 4\nlay_e = 5\n"), 0);
    std::string sp16(16, ' '), sp11(11, ' ');
    EXPECT_EQ(complete("lay_").inserted, "\nlay_aaaaaaaaaaaa" + sp16 + "lay_b" + sp11 + "lay_cccccccccc\n" +
                                              "lay_d" + sp11 + "lay_e\n")
        << "a full slot is followed by a whole empty one; a name that would pass column 64 opens a line";
}

}  // namespace
