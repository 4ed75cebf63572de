// What scripts cannot see of the regular-expression engine: the byte programs the compiler emits, a
// pattern surviving a collection while it is matched, and Ctrl-C stopping an exponential match.
#include <atomic>
#include <thread>
#include <vector>
#include "extmod/modre.h"
#include "extmod/re_prog.h"
#include "py/gc.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "supervisor/shared/background_callback.h"
#include "support/interp_fixture.h"

using ReTest = InterpreterTest<64 * 1024>;

// The code bytes of a pattern, or {} when it does not compile.
static std::vector<int> program_of(const char *pattern, size_t len) {
    int size = re_sizecode((const byte *)pattern, len);
    if (size < 0) {
        return {};
    }
    std::vector<byte> prog(sizeof(ByteProg) + (size_t)size);
    ByteProg *p = (ByteProg *)prog.data();
    if (!re_compile((const byte *)pattern, len, p, size)) {
        return {};
    }
    EXPECT_EQ(p->bytelen, size);
    return std::vector<int>(p->insts, p->insts + p->bytelen);
}

TEST_F(ReTest, ProgramsHaveTheDocumentedLayout) {
    // Every program: RSPLIT +3, ANY, JMP -5, SAVE 0, the pattern's code, SAVE 1, MATCH.
    const int pre[] = {0x62, 3, 0x02, 0x60, 0xfb, 0x7e, 0};
    const int post[] = {0x7e, 1, 0x7f};
    struct Case {
        const char *pattern;
        size_t len;
        std::vector<int> body;
    } cases[] = {
        {"", 0, {}},
        {"a.", 2, {0x01, 'a', 0x02}},
        {"\\n\\d", 4, {0x01, 10, 0x05, 'd'}},
        {"^$", 2, {0x50, 0x51}},
        {"a?", 2, {0x61, 2, 0x01, 'a'}},
        {"a??", 3, {0x62, 2, 0x01, 'a'}},
        {"a*", 2, {0x61, 4, 0x01, 'a', 0x60, 0xfa}},
        {"a*?", 3, {0x62, 4, 0x01, 'a', 0x60, 0xfa}},
        {"a+", 2, {0x01, 'a', 0x62, 0xfc}},
        {"a+?", 3, {0x01, 'a', 0x61, 0xfc}},
        // Alternatives: a SPLIT at the level's start per `|`; each closing JMP leads to the next one.
        {"a|b", 3, {0x61, 4, 0x01, 'a', 0x60, 2, 0x01, 'b'}},
        {"a|b|c", 5, {0x61, 10, 0x61, 4, 0x01, 'a', 0x60, 2, 0x01, 'b', 0x60, 2, 0x01, 'c'}},
        {"(a)(?:b)", 8, {0x7e, 2, 0x01, 'a', 0x7e, 3, 0x01, 'b'}},
        {"(a|b)*", 6, {0x61, 14, 0x7e, 2, 0x61, 4, 0x01, 'a', 0x60, 2, 0x01, 'b', 0x7e, 3, 0x60, 0xf0}},
        {"[a-c\\sx]", 8, {0x03, 3, 'a', 'c', 0, 's', 'x', 'x'}},
        {"[^]", 3, {0x04, 0}},
        // A range from NUL: (0, 0) stands for the NUL byte, so the pair (0, 'd') of \d never appears.
        {"[\0-d]", 5, {0x03, 2, 0, 0, 1, 'd'}},
        {"[\0]", 3, {0x03, 1, 0, 0}},
    };
    for (const Case &c : cases) {
        std::vector<int> want(pre, pre + 7);
        want.insert(want.end(), c.body.begin(), c.body.end());
        want.insert(want.end(), post, post + 3);
        EXPECT_EQ(program_of(c.pattern, c.len), want) << c.pattern;
    }
    EXPECT_EQ(program_of("", 0).size(), 10u);
}

// re.<name> of the built-in module.
static qn_obj_t re_function(const char *name) {
    qn_obj_t module = qn_module_get_builtin(qstr_from_str("re"), true);
    return qn_load_attr(module, qstr_from_str(name));
}

static qn_obj_t str(const char *s) {
    return qn_obj_new_str(s, strlen(s));
}

// Collects, then overwrites every free block it can get (left as garbage), so that a pattern that was
// unreachable while it was matched is destroyed before the matcher reads it again.
static void collect_and_scribble(void *) {
    gc_collect();
    for (int i = 0; i < 8192; i++) {
        void *p = m_malloc_maybe(16);
        if (p == nullptr) {
            break;
        }
        memset(p, 0xff, 16);
    }
}

TEST_F(ReTest, PatternCompiledForOneCallSurvivesACollectionDuringTheMatch) {
    // Long enough that the matcher looks at background callbacks several times.
    std::string subject(2000, 'x');
    subject += "needle";
    background_callback_t cb = {};
    qn_obj_t m = QN_OBJ_NULL;
    qn_obj_t exc = catch_raise([&] {
        qn_obj_t args[2] = {str("ne+dle"), str(subject.c_str())};
        qn_obj_t search = re_function("search");
        background_callback_add(&cb, collect_and_scribble, nullptr);
        m = qn_call_function_n_kw(search, 2, 0, args);
    });
    ASSERT_EQ(raised(exc), "");
    ASSERT_TRUE(qn_obj_is_type(m, &qn_type_match));
    EXPECT_EQ(text_of(qn_call_function_0(qn_load_attr(m, qstr_from_str("span")))), "(2000, 2006)");
}

// Ctrl-C during an exponential match: the interrupt arrives through background callbacks (which the
// matcher must keep running) or from another thread, as the serial interrupt does.
static std::atomic<int> callback_runs;
static background_callback_t interrupt_cb;

static void interrupt_after_some_runs(void *) {
    if (++callback_runs < 20) {
        background_callback_add(&interrupt_cb, interrupt_after_some_runs, nullptr);  // still matching
    } else {
        qn_sched_keyboard_interrupt();
    }
}

static void note_match_under_way(void *) {
    callback_runs++;
}

TEST_F(ReTest, KeyboardInterruptStopsACatastrophicPattern) {
    // (a|a)* over 40 a's before a missing b: 2^40 ways to fail.
    std::string subject(40, 'a');
    struct Case {
        const char *function;
        const char *pattern;
        bool with_repl;  // sub: a replacement before the subject
    } cases[] = {
        {"search", "(a|a)*b", false},
        {"match", "(a|a)*b", false},
        {"sub", "(a|a)*b", true},
        {"split", "(?:a|a)*b", false},
    };
    for (const Case &c : cases) {
        callback_runs = 0;
        qn_obj_t exc = catch_raise([&] {
            // Arguments on the machine stack, which the collector scans.
            qn_obj_t args[3] = {str(c.pattern), str("x"), str(subject.c_str())};
            if (!c.with_repl) {
                args[1] = args[2];
            }
            qn_obj_t fun = re_function(c.function);
            background_callback_add(&interrupt_cb, interrupt_after_some_runs, nullptr);
            qn_call_function_n_kw(fun, c.with_repl ? 3 : 2, 0, args);
        });
        EXPECT_EQ(raised(exc), "KeyboardInterrupt: ") << c.function;
        EXPECT_EQ(callback_runs, 20) << c.function;
        EXPECT_EQ(qn_state_ctx.thread.pystack_cur, qn_state_ctx.thread.pystack_start) << c.function;
    }

    // From another thread, once the match is known to be under way.
    callback_runs = 0;
    background_callback_t started = {};
    std::thread interrupter([] {
        while (callback_runs == 0) {
            std::this_thread::yield();
        }
        qn_sched_keyboard_interrupt();
    });
    qn_obj_t exc = catch_raise([&] {
        qn_obj_t args[2] = {str("(a|a)*b"), str(subject.c_str())};
        qn_obj_t search = re_function("search");
        background_callback_add(&started, note_match_under_way, nullptr);
        qn_call_function_n_kw(search, 2, 0, args);
    });
    interrupter.join();
    EXPECT_EQ(raised(exc), "KeyboardInterrupt: ");
}
