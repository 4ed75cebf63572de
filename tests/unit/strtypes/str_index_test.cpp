// str indexing, iteration and substring search: every character of ASCII and wide text against a C++
// split of its UTF-8, the remembered ASCII kind, one-character results made without allocating, and
// find/rfind/count/replace/split over repetitive text against the host's Python.
#include <random>
#include "strtypes_fixture.h"

// The characters of UTF-8 text, one string each.
static std::vector<std::string> utf8_chars(const std::string &s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        size_t n = 1;
        while (i + n < s.size() && ((byte)s[i + n] & 0xc0) == 0x80) {
            n++;
        }
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

static std::string bytes_of(qn_obj_t o) {
    size_t len;
    const char *d = qn_obj_str_get_data(o, &len);
    return std::string(d, len);
}

TEST_F(StrTypesTest, IndexingAndIterationByCharacters) {
    std::string ascii, wide;
    for (int i = 0; i < 300; i++) {
        ascii += (char)('a' + (i * 7) % 26);
        wide += i % 3 == 0 ? "\xc3\xa9" : i % 3 == 1 ? "\xe2\x82\xac" : (i % 5 == 0 ? "\xf0\x9f\x98\x80" : "b");
    }
    struct {
        const char *name;
        std::string text;
        size_t kind;
    } cases[] = {{"ascii", ascii, QN_STR_TEXT_ASCII}, {"wide", wide, QN_STR_TEXT_WIDE}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> chars = utf8_chars(c.text);
        qn_obj_t s = S(c.text.data(), c.text.size());
        EXPECT_EQ(((qn_obj_str_t *)QN_OBJ_TO_PTR(s))->text_kind, (size_t)QN_STR_TEXT_UNKNOWN);
        EXPECT_EQ(qn_obj_len(s), I((qn_int_t)chars.size()));
        EXPECT_EQ(((qn_obj_str_t *)QN_OBJ_TO_PTR(s))->text_kind, c.kind) << "the kind is found once and kept";
        qn_int_t n = (qn_int_t)chars.size();
        for (qn_int_t i = 0; i < n; i++) {
            ASSERT_EQ(bytes_of(qn_obj_subscr(s, I(i), QN_MARK_OBJ)), chars[i]) << i;
            ASSERT_EQ(bytes_of(qn_obj_subscr(s, I(i - n), QN_MARK_OBJ)), chars[i]) << i - n;
        }
        EXPECT_EQ(outcome([&] { return qn_obj_subscr(s, I(n), QN_MARK_OBJ); }), "!IndexError");
        qn_obj_iter_buf_t buf;
        qn_obj_t it = qn_getiter(s, &buf);
        for (size_t i = 0; i < chars.size(); i++) {
            ASSERT_EQ(bytes_of(qn_iternext(it)), chars[i]) << i;
        }
        EXPECT_EQ(qn_iternext(it), QN_NULL_OBJ);
    }
}

TEST_F(StrTypesTest, IndexingAnAsciiStringWalksItsTextOnce) {
    // s[i] over every character: the UTF-8 bytes walked stay at one count of the text whatever its
    // length (the kind is remembered), where walking per subscript made the loop quadratic.
    for (size_t n : {1000u, 8000u}) {
        std::string text(n, 'x');
        qn_obj_t s = S(text.data(), text.size());
        size_t before = qn_utf8_walked_bytes;
        for (size_t i = 0; i < n; i++) {
            qn_obj_subscr(s, I((qn_int_t)i), QN_MARK_OBJ);
        }
        EXPECT_EQ(qn_utf8_walked_bytes - before, n) << n << " characters";
    }
    // Wide text walks on from where the last subscript of the same string ended: forward and backward
    // loops stay linear too (a count of the text, then each step), where walking from the start per
    // subscript made them quadratic.
    for (size_t n : {1000u, 8000u}) {
        std::string wide;
        for (size_t i = 0; i < n; i++) {
            wide += i % 2 ? "\xc3\xa9" : "z";
        }
        qn_obj_t w = S(wide.data(), wide.size());
        for (bool backward : {false, true}) {
            size_t before = qn_utf8_walked_bytes;
            for (size_t k = 0; k < n; k++) {
                qn_obj_subscr(w, I((qn_int_t)(backward ? n - 1 - k : k)), QN_MARK_OBJ);
            }
            EXPECT_LE(qn_utf8_walked_bytes - before, 3 * wide.size()) << n << (backward ? " backward" : " forward");
        }
    }
}

TEST_F(StrTypesTest, WideTextAnswersRightInAnyOrderAcrossStringsAndCollections) {
    // Subscripts and slices in a random order over two wide strings in turn, with collections between
    // (which forget the last walk), against a C++ split of the UTF-8.
    std::string a, b;
    for (int i = 0; i < 200; i++) {
        a += i % 4 == 0 ? "\xe2\x82\xac" : "q";
        b += i % 3 == 0 ? "r" : "\xc3\xa9";
    }
    std::vector<std::string> chars[2] = {utf8_chars(a), utf8_chars(b)};
    qn_obj_t strs[2] = {S(a.data(), a.size()), S(b.data(), b.size())};
    std::mt19937 rng(13);
    for (int step = 0; step < 2000; step++) {
        int which = (int)(rng() % 4 == 0);
        const std::vector<std::string> &c = chars[which];
        qn_int_t n = (qn_int_t)c.size();
        qn_int_t i = (qn_int_t)(rng() % (uint32_t)n);
        if (step % 3 == 0) {
            qn_int_t j = i + (qn_int_t)(rng() % 5);
            std::string want;
            for (qn_int_t k = i; k < j && k < n; k++) {
                want += c[k];
            }
            qn_obj_t slice = qn_obj_new_slice(I(i), I(j), qn_const_none);
            ASSERT_EQ(bytes_of(qn_obj_subscr(strs[which], slice, QN_MARK_OBJ)), want) << step;
        } else {
            ASSERT_EQ(bytes_of(qn_obj_subscr(strs[which], I(step % 2 ? i : i - n), QN_MARK_OBJ)), c[i]) << step;
        }
        if (step % 97 == 0) {
            gc_collect();
        }
    }
}

TEST_F(StrTypesTest, OneCharacterResultsAreEqualToNamesAndAllocateNothing) {
    qn_obj_t s = S("hello, world");
    qn_obj_t h = qn_obj_subscr(s, I(0), QN_MARK_OBJ);
    EXPECT_TRUE(qn_obj_equal(h, QN_OBJ_NEW_QSTR(qstr_from_str("h"))));
    EXPECT_EQ(qn_obj_str_get_hash(h), qstr_hash(qstr_from_str("h")));  // so they meet in dicts and sets
    gc_collect();
    size_t total, used_before, used_after;
    gc_usage(&total, &used_before);
    for (int round = 0; round < 100; round++) {
        for (qn_int_t i = 0; i < 12; i++) {
            qn_obj_subscr(s, I(i), QN_MARK_OBJ);
        }
    }
    gc_usage(&total, &used_after);
    EXPECT_EQ(used_after, used_before);
}

TEST_F(StrTypesTest, SubstringSearchOverRepetitiveText) {
    // Texts over two letters make many partial matches, the case a naive search is slow and a clever
    // one can get wrong; results must equal Python's.
    std::mt19937 rng(11);
    std::vector<std::string> exprs, texts, needles;
    const char *methods[] = {"find", "rfind", "count"};
    for (int k = 0; k < 120; k++) {
        std::string t, n;
        size_t tl = rng() % 40, nl = rng() % 5;
        for (size_t i = 0; i < tl; i++) {
            t += "ab"[rng() % 2];
        }
        for (size_t i = 0; i < nl; i++) {
            n += "ab"[rng() % 2];
        }
        texts.push_back(t);
        needles.push_back(n);
        for (const char *m : methods) {
            exprs.push_back("'" + t + "'." + m + "('" + n + "')");
        }
        exprs.push_back("'" + t + "'.find('" + n + "', 3, -2)");
        exprs.push_back("'" + t + "'.rfind('" + n + "', 2, 30)");
        if (!n.empty()) {
            exprs.push_back("'" + t + "'.replace('" + n + "', 'X')");
            exprs.push_back("'" + t + "'.split('" + n + "')");
            exprs.push_back("'" + t + "'.rsplit('" + n + "', 2)");
        }
    }
    std::vector<std::string> expected = python_results(exprs);
    ASSERT_EQ(expected.size(), exprs.size());
    size_t e = 0;
    for (size_t k = 0; k < texts.size(); k++) {
        std::string quoted = "'" + needles[k] + "'";
        auto run = [&](const char *method, const std::string &args) {
            return outcome([&] { return call_method_text(S(texts[k].c_str()), method, args.c_str()); });
        };
        for (const char *m : methods) {
            EXPECT_EQ(run(m, quoted), expected[e]) << exprs[e];
            e++;
        }
        EXPECT_EQ(run("find", quoted + ", 3, -2"), expected[e]) << exprs[e];
        e++;
        EXPECT_EQ(run("rfind", quoted + ", 2, 30"), expected[e]) << exprs[e];
        e++;
        if (!needles[k].empty()) {
            EXPECT_EQ(run("replace", quoted + ", 'X'"), expected[e]) << exprs[e];
            e++;
            EXPECT_EQ(run("split", quoted), expected[e]) << exprs[e];
            e++;
            EXPECT_EQ(run("rsplit", quoted + ", 2"), expected[e]) << exprs[e];
            e++;
        }
    }
}
