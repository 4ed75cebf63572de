// Files made to break the interpreter: hand-made function data that each verifier rule must refuse,
// the reader closed on every path, and mutants of real files (every bit flipped, sections swapped)
// that must be refused or load and run without harm.
#include <vector>
#include "qnb_fixture.h"

namespace {

// A module whose top-level function data is the given signature bytes, an information section with
// just the name, the cell list and the code; strings fx.py, <module>, x; one constant (None).
std::string module_with(const std::string &signature, const std::string &cells, const std::string &code,
                        const std::string &children = "") {
    std::string fun = signature + bytes({(int)((1 << 1) | (cells.size() & 1) | (cells.size() > 1 ? 0x80 : 0))});
    if (cells.size() > 1) {
        fun += bytes({(int)(cells.size() >> 1)});
    }
    fun += bytes({1}) + cells + code;
    std::string image = bytes({'K', 6, 3, 31, 3, 1, 5 << 1, 'f', 'x', '.', 'p', 'y', 0, (7 << 1) | 1, 1 << 1, 'x', 0, 1});
    size_t k = (fun.size() << 3) | (children.empty() ? 0 : 4);
    while (k >= 0x80) {  // the raw-code word of these small functions takes at most two bytes
        image.push_back((char)(0x80 | (k >> 7)));
        k &= 0x7f;
    }
    image.push_back((char)k);
    return image + fun + children;
}

// Signature byte of a function without arguments: state size and exception-stack size.
std::string sig(int n_state, int n_exc = 0) {
    return bytes({((n_state - 1) & 0xf) << 3 | (n_exc & 1) << 2});
}

struct closing_reader_t {
    const std::string *data;
    size_t pos;
    int closes;
};

qn_uint_t counting_readbyte(void *d) {
    closing_reader_t *r = (closing_reader_t *)d;
    return r->pos < r->data->size() ? (byte)(*r->data)[r->pos++] : QN_READER_EOF;
}

void counting_close(void *d) {
    ((closing_reader_t *)d)->closes++;
}

}  // namespace

TEST_F(QnbTest, VerifierRefusesWhatTheInterpreterCannotRun) {
    struct row_t {
        const char *what;
        std::string image;
    };
    const std::string ok = module_with(sig(1), "", bytes({0x51, 0x63}));
    EXPECT_EQ(refusal(ok), "");
    EXPECT_EQ(refusal(module_with(sig(2), bytes({0}), bytes({0x25, 0, 0x59, 0x51, 0x63}))), "");  // a cell
    const row_t rows[] = {
        {"return from an empty stack", module_with(sig(1), "", bytes({0x63}))},
        {"more values than the frame holds", module_with(sig(1), "", bytes({0x51, 0x51, 0x59, 0x59, 0x51, 0x63}))},
        {"a stack that grows on every turn of a loop", module_with(sig(4), "", bytes({0x51, 0x42, 0x3d}))},
        {"code running off its end", module_with(sig(1), "", bytes({0x51, 0x59}))},
        {"a jump past the end", module_with(sig(1), "", bytes({0x42, 0x43, 0x51, 0x63}))},
        {"a jump into its own operand", module_with(sig(1), "", bytes({0x42, 0x3f, 0x51, 0x63}))},
        {"a string index beyond the table", module_with(sig(1), "", bytes({0x10, 3, 0x63}))},
        {"a constant index beyond the table", module_with(sig(1), "", bytes({0x23, 1, 0x63}))},
        {"a local slot beyond the frame", module_with(sig(2), "", bytes({0x24, 2, 0x63}))},
        {"the null marker as an operand", module_with(sig(2), "", bytes({0x53, 0x53, 0xd7, 0x63}))},
        {"FOR_ITER over plain objects",
         module_with(sig(6), "", bytes({0x51, 0x51, 0x51, 0x51, 0x4b, 0x00, 0x59, 0x59, 0x59, 0x59, 0x51, 0x63}))},
        {"a cell read from a plain slot", module_with(sig(2), "", bytes({0x25, 0, 0x63}))},
        {"a cell slot overwritten", module_with(sig(2), bytes({0}), bytes({0x51, 0xc0, 0x51, 0x63}))},
        {"a comprehension store into None", module_with(sig(3), "", bytes({0x51, 0x51, 0x2f, 4, 0x51, 0x63}))},
        {"a comprehension store into its own value", module_with(sig(3), "", bytes({0x2b, 0, 0x2f, 0, 0x63}))},
        {"STORE_MAP into a list", module_with(sig(4), "", bytes({0x2b, 0, 0x51, 0x51, 0x62, 0x63}))},
        {"END_FINALLY outside any block", module_with(sig(1), "", bytes({0x51, 0x5d, 0x51, 0x63}))},
        {"POP_EXCEPT_JUMP outside any block", module_with(sig(1), "", bytes({0x4a, 0x00, 0x51, 0x63}))},
        {"WITH_CLEANUP outside a with block", module_with(sig(4), "", bytes({0x51, 0x51, 0x51, 0x5c, 0x63}))},
        {"a block beyond the exception stack", module_with(sig(2), "", bytes({0x48, 0x02, 0x51, 0x63, 0x63}))},
        {"popping below the block's floor",
         module_with(sig(3, 1), "", bytes({0x51, 0x48, 0x03, 0x59, 0x51, 0x63, 0x63}))},
        {"a function made from a child that does not exist", module_with(sig(1), "", bytes({0x32, 0, 0x63}))},
        {"an unwind through more blocks than there are", module_with(sig(2), "", bytes({0x40, 0x41, 0x01, 0x51, 0x63}))},
        {"a keyword name that is no string", module_with(sig(4), "", bytes({0x51, 0x51, 0x51, 0x34, 0x82, 0x00, 0x63}))},
        {"BUILD_SLICE of 4", module_with(sig(5), "", bytes({0x51, 0x51, 0x51, 0x51, 0x2e, 4, 0x63}))},
        {"not an opcode", module_with(sig(1), "", bytes({0xfa, 0x51, 0x63}))},
        // A small int where a finally's marker belongs would be taken as a count resuming a jump.
        {"END_FINALLY of a small int",
         module_with(sig(3, 1), "", bytes({0x49, 0x01, 0x51, 0x80, 0x5d, 0x51, 0x63}))},
        {"a jump's saved destination moved", module_with(sig(4, 1), "",
                                                         bytes({0x49, 0x03, 0x40, 0x44, 0x01, 0x51, 0x5a, 0x5d, 0x51, 0x63}))},
        {"no code at all", module_with(sig(1), "", "")},
        {"a cell slot beyond the frame", module_with(sig(1), bytes({1}), bytes({0x51, 0x63}))},
        {"a signature that never ends", bytes({'K', 6, 3, 31, 2, 0, 0x0a, 'f', 'x', '.', 'p', 'y', 0, 0x0f, 0x40,
                                              0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})},
    };
    for (const row_t &r : rows) {
        EXPECT_EQ(refusal(r.image), "ValueError: invalid .qnb file") << r.what;
    }
}

TEST_F(QnbTest, ClosuresMustFillTheirChildsFreeVariables) {
    const char *src = "def f():\n    x = 1\n    def g():\n        return x\n    return g\n";
    std::string image = image_of_source(src);
    EXPECT_EQ(run(load(image)), "");
    EXPECT_EQ(text_of(eval_in_main("f()()")), "1");
    // MAKE_CLOSURE child 0 with 1 cell: drop the cell count, or make it a plain function.
    size_t at = image.find(bytes({0x20, 0, 1}));
    ASSERT_NE(at, std::string::npos);
    std::string no_cells = image;
    no_cells[at + 2] = 0;
    EXPECT_EQ(refusal(no_cells), "ValueError: invalid .qnb file");
    std::string plain = image;
    plain.replace(at, 3, bytes({0x59, 0x32, 0}));  // pop the cell, MAKE_FUNCTION
    EXPECT_EQ(refusal(plain), "ValueError: invalid .qnb file");
}

TEST_F(QnbTest, NestingIsBounded) {
    std::string deep_tuple = bytes({'K', 6, 3, 31, 2, 1, 0x0a, 'f', 'x', '.', 'p', 'y', 0, 0x0f});
    for (int i = 0; i < 40; i++) {
        deep_tuple += bytes({10, 1});
    }
    deep_tuple += bytes({1, 5 << 3, 0x00, 0x02, 1, 0x51, 0x63});
    EXPECT_EQ(refusal(deep_tuple), "ValueError: incompatible .qnb file");
    // Functions inside functions, deeper than any source the board's compiler accepts.
    std::string deep_code = bytes({'K', 6, 3, 31, 2, 0, 0x0a, 'f', 'x', '.', 'p', 'y', 0, 0x0f});
    for (int i = 0; i < 60; i++) {
        deep_code += bytes({(5 << 3) | 4, 0x00, 0x02, 1, 0x51, 0x63, 1});
    }
    deep_code += bytes({5 << 3, 0x00, 0x02, 1, 0x51, 0x63});
    EXPECT_EQ(refusal(deep_code), "ValueError: incompatible .qnb file");
}

TEST_F(QnbTest, TheReaderIsClosedOnEveryPath) {
    const std::string good = image_of_source("x = 1\n");
    const std::string inputs[] = {good, good.substr(0, good.size() / 2), "Q", "K\x06\x0b\x1f", good + "z"};
    for (const std::string &input : inputs) {
        closing_reader_t state = {&input, 0, 0};
        qn_reader_t reader = {&state, counting_readbyte, counting_close};
        catch_raise([&] {
            qn_compiled_module_t cm;
            cm.context = new_context();
            qn_raw_code_load(&reader, input.size(), &cm);
        });
        EXPECT_EQ(state.closes, 1) << input.size();
    }
    // A file shorter than its stated size ends in the reader's end-of-input value: refused, not looped on.
    const std::string half = good.substr(0, good.size() / 2);
    closing_reader_t state = {&half, 0, 0};
    qn_reader_t reader = {&state, counting_readbyte, counting_close};
    EXPECT_RAISES("ValueError: truncated .qnb file", {
        qn_compiled_module_t cm;
        cm.context = new_context();
        qn_raw_code_load(&reader, good.size(), &cm);
    });
}

class QnbMutantTest : public QnbTest {
protected:
    size_t loaded = 0;

    // Loads a mutant; when it is accepted, also runs it (a pending interrupt stops it at its first jump).
    void load_and_run_mutant(const std::string &image) {
        catch_raise([&] {
            qn_compiled_module_t cm = load(image);
            loaded++;
            qn_sched_keyboard_interrupt();
            run(cm);
        });
        qn_state_ctx.thread.qn_pending_exception = QN_OBJ_NULL;
        gc_collect();
    }
};

TEST_F(QnbMutantTest, MutantsAreRefusedOrHarmless) {
    const char *sources[] = {
        "def g():\n    yield 1\nt = (1, (2.5, 's'), b'', 10**20, 2j)\nprint(list(g()), t)\n",
        "def f(a, *b, c=2, **d):\n"
        "    x = [i for i in b if i]\n"
        "    try:\n        for i in x:\n            try:\n                break\n            finally:\n                a += 1\n"
        "    except Exception as e:\n        return e\n"
        "    with open('nowhere') as h:\n        pass\n"
        "    def inner():\n        nonlocal a\n        a = {k: k for k in d}\n        return a\n"
        "    return inner(), x, c\n"
        "print(f(1, 2, 3, e=4))\n",
    };
    for (const char *src : sources) {
        const std::string image = image_of_source(src);
        for (size_t bit = 0; bit < image.size() * 8; bit++) {
            std::string mutant = image;
            mutant[bit / 8] ^= (char)(1 << (bit % 8));
            load_and_run_mutant(mutant);
        }
        // Sections swapped around: the string table, the constants and the code, and halves of the file.
        for (size_t cut = 5; cut + 1 < image.size(); cut += 3) {
            load_and_run_mutant(image.substr(0, 4) + image.substr(cut) + image.substr(4, cut - 4));
            load_and_run_mutant(image.substr(cut) + image.substr(0, cut));
        }
    }
    EXPECT_GT(loaded, 100u);  // plenty of them load, and so ran
}
