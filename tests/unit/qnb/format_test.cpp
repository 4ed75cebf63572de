// The .qnb layout byte for byte for small modules worked out by hand, what loading them builds, and
// every refusal of the loader with its message (header, string table, constants, raw code, truncation).
#include "py/objtuple.h"
#include "qnb_fixture.h"

namespace {

const std::string HEADER = bytes({'K', 6, 3, 31});

// "x = 47\n" compiled as fx.py.
const std::string SMALLEST = HEADER + bytes({
    3, 0,                               // 3 interned strings, no constant objects
    5 << 1, 'f', 'x', '.', 'p', 'y', 0,  // entry 0: the source name, a literal of 5 bytes and its terminator
    (7 << 1) | 1,                       // entry 1: static string 7, "<module>"
    1 << 1, 'x', 0,                     // entry 2: "x"
    8 << 3,                             // raw code: 8 bytes of function data, bytecode, no children
    0x00,                               //   signature: state size 1, no arguments
    1 << 1,                             //   size header: 1 byte of source information, no cells
    1,                                  //   the name: entry 1; no line entries (all on line 1)
    0xaf,                               //   47: the one-byte small-int form
    0x16, 2,                            //   STORE_NAME x
    0x51, 0x63,                         //   return None
});

// A generator child and a constant tuple with every other kind of constant.
const char *NESTED_SRC = "def g():\n    yield 1\nt = (1, (2.5, \"s\"), b\"\", b\"ab\", 10**20, 2j, None, ..., True, False)\n";
const std::string NESTED = HEADER + bytes({
    4, 1,                                           // 4 strings, 1 object
    5 << 1, 'f', 'x', '.', 'p', 'y', 0, (7 << 1) | 1, 1 << 1, 'g', 0, 1 << 1, 't', 0,
    10, 10,                                         // a tuple of 10:
    7, 1, '1',                                      //   int "1"
    10, 2, 8, 3, '2', '.', '5', 5, 1, 's', 0,       //   a tuple of float "2.5" and str "s"
    6, 0, 0,                                        //   empty bytes (terminator only)
    6, 2, 'a', 'b', 0,                              //   b"ab"
    7, 21, '1', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0',
    9, 4, '0', '+', '2', 'j',                       //   complex
    1, 4, 3, 2,                                     //   None, Ellipsis, True, False
    (14 << 3) | 4,                                  // module: 14 bytes, with children
    0x00, 2 << 1, 1, 0x44,                          //   state 1; 2 info bytes: name, line +2 after 4 bytes
    0x32, 0, 0x16, 2, 0x23, 0, 0x16, 3, 0x51, 0x63,  //   g = child 0; t = constant 0; return None
    1,                                              // one child:
    10 << 3,                                        //   10 bytes, no children
    0x80, 0x40,                                     //   signature with the generator flag in its continuation byte
    2 << 1, 2, 0x20,                                //   name g; line +1
    0x81, 0x67, 0x59, 0x51, 0x63,                   //   yield 1; return None
});

}  // namespace

TEST_F(QnbTest, WriterLaysOutHandWorkedFixtures) {
    EXPECT_EQ(image_of_source("x = 47\n"), SMALLEST);
    EXPECT_EQ(image_of_source(NESTED_SRC), NESTED);
}

TEST_F(QnbTest, LoadingBuildsWhatTheSourceMeans) {
    qn_compiled_module_t cm = load(NESTED);
    EXPECT_EQ(qstr_str(cm.context->constants.qstr_table[0]), std::string("fx.py"));
    EXPECT_EQ(cm.context->constants.qstr_table[1], (qstr_short_t)QN_QSTR__lt_module_gt_);
    EXPECT_EQ(text_of(cm.context->constants.obj_table[0]),
              "(1, (2.5, 's'), b'', b'ab', 100000000000000000000, 2j, None, Ellipsis, True, False)");
    size_t n;
    qn_obj_t *items;
    qn_obj_tuple_get(cm.context->constants.obj_table[0], &n, &items);
    EXPECT_TRUE(qn_obj_is_type(items[4], &qn_type_int));  // beyond the small ints
    EXPECT_TRUE(cm.rc->children[0]->is_generator);
    EXPECT_EQ(run(cm), "");
    EXPECT_EQ(text_of(eval_in_main("type(g()).__name__, list(g())")), "('generator', [1])");
    // Two files share the one empty bytes object; the board's compile of the same source agrees.
    qn_compiled_module_t again = load(NESTED);
    size_t n2;
    qn_obj_t *items2;
    qn_obj_tuple_get(again.context->constants.obj_table[0], &n2, &items2);
    EXPECT_EQ(items[2], items2[2]);
    EXPECT_EQ(disassembly(cm), disassembly(compile(NESTED_SRC)));
}

TEST_F(QnbTest, HeaderChecks) {
    struct row_t {
        std::string header;
        const char *expected;
    };
    const row_t rows[] = {
        {bytes({'Q', 6, 3, 31}), "ValueError: Quenlo .qnb file; use Korvane qnb-cross"},
        {bytes({'Q', 0, 0, 0}), "ValueError: Quenlo .qnb file; use Korvane qnb-cross"},
        {bytes({'M', 6, 3, 31}), "ValueError: incompatible .qnb file"},
        {bytes({'K', 5, 3, 31}), "ValueError: incompatible .qnb file"},
        {bytes({'K', 7, 3, 31}), "ValueError: incompatible .qnb file"},
        {bytes({'K', 6, 3, 32}), "ValueError: incompatible .qnb file"},
        {bytes({'K', 6, 0x0b, 31}), "ValueError: native code in .qnb unsupported"},  // architecture 2
        {bytes({'K', 6, 0x0a, 31}), "ValueError: incompatible .qnb file"},           // ... with sub-version 2
        {bytes({'K', 6, 0x43, 31}), "ValueError: incompatible .qnb file"},           // bit 6
        // Bytecode only: any sub-version, small ints of up to 31 bits.
        {bytes({'K', 6, 0, 31}), ""},
        {bytes({'K', 6, 1, 31}), ""},
        {bytes({'K', 6, 2, 31}), ""},
        {bytes({'K', 6, 3, 16}), ""},
    };
    for (const row_t &r : rows) {
        EXPECT_EQ(refusal(r.header + SMALLEST.substr(4)), r.expected) << (int)r.header[0] << " " << (int)r.header[2];
    }
}

TEST_F(QnbTest, StringTableAndConstantRefusals) {
    const std::string strings = bytes({5 << 1, 'f', 'x', '.', 'p', 'y', 0, (7 << 1) | 1});
    const std::string code = bytes({5 << 3, 0x00, 1 << 1, 1, 0x51, 0x63});  // return None
    auto module = [&](int n_obj, const std::string &objects) {
        return HEADER + bytes({2, n_obj}) + strings + objects + code;
    };
    EXPECT_EQ(refusal(module(0, "")), "");
    struct row_t {
        std::string objects;
        const char *expected;
    };
    const row_t rows[] = {
        {bytes({0}), "ValueError: incompatible .qnb file"},   // kind 0
        {bytes({11}), "ValueError: incompatible .qnb file"},  // beyond the last kind
        {bytes({0xff}), "ValueError: incompatible .qnb file"},
        {bytes({7, 3, '1', 'x', '2'}), "ValueError: invalid syntax for integer with base 10"},
        {bytes({8, 2, '1', 'e'}), "ValueError: invalid syntax for number"},
        {bytes({5, 2, 0xc3, 0x28, 0}), "ValueError: incompatible .qnb file"},  // not UTF-8
        {bytes({7, 2, '-', '5'}), ""},
        {bytes({8, 3, 'i', 'n', 'f'}), ""},
        {bytes({9, 2, '3', 'j'}), ""},
    };
    for (const row_t &r : rows) {
        EXPECT_EQ(refusal(module(1, r.objects)), r.expected) << (int)(byte)r.objects[0];
    }
    // Static string references: 1 (the empty string) up to the static pool's last entry; 0 is no string.
    auto with_entry = [&](const std::string &entry) {
        return HEADER + bytes({3, 0}) + strings + entry + code;
    };
    EXPECT_EQ(refusal(with_entry(bytes({0x03}))), "");
    EXPECT_EQ(refusal(with_entry(bytes({0x06, 'a', 'b', 'c', 0}))), "");
    EXPECT_EQ(refusal(with_entry(bytes({0x83, 0x31}))), "");  // number 216, the pool's last
    EXPECT_EQ(refusal(with_entry(bytes({0x83, 0x33}))), "ValueError: incompatible .qnb file");  // 217
    EXPECT_EQ(refusal(with_entry(bytes({0x01}))), "ValueError: incompatible .qnb file");
    EXPECT_EQ(refusal(with_entry(bytes({0x8f, 0xff, 0xff, 0xff, 0x7f}))), "ValueError: incompatible .qnb file");
    qn_compiled_module_t cm = load(with_entry(bytes({0x06, 'a', 'b', 'c', 0})));
    EXPECT_EQ(cm.context->constants.qstr_table[2], qstr_find_strn("abc", 3));
    cm = load(with_entry(bytes({0x03})));
    EXPECT_EQ(cm.context->constants.qstr_table[2], (qstr_short_t)QN_QSTR_);
}

TEST_F(QnbTest, RawCodeAndLengthRefusals) {
    const std::string strings = bytes({2, 0, 5 << 1, 'f', 'x', '.', 'p', 'y', 0, (7 << 1) | 1});
    EXPECT_EQ(refusal(HEADER + strings + bytes({(5 << 3) | 1, 0x00, 1 << 1, 1, 0x51, 0x63})),
              "ValueError: incompatible .qnb file");  // code kind 1
    EXPECT_EQ(refusal(HEADER + strings + bytes({(5 << 3) | 2, 0x00, 1 << 1, 1, 0x51, 0x63})),
              "ValueError: incompatible .qnb file");
    // Lengths and counts beyond what the file holds are refused before anything of that size exists.
    const char *truncated = "ValueError: truncated .qnb file";
    EXPECT_EQ(refusal(HEADER + bytes({0x8f, 0xff, 0xff, 0xff, 0x7f, 0})), truncated);  // 4 billion strings
    EXPECT_EQ(refusal(HEADER + bytes({1, 0x87, 0xff, 0xff, 0x7f})), truncated);       // and objects
    EXPECT_EQ(refusal(HEADER + bytes({1, 1, 0x80 | 0x7f, 0x7e, 'a'})), truncated);     // a long literal string
    EXPECT_EQ(refusal(HEADER + strings.substr(0, 1) + bytes({1}) + strings.substr(2) + bytes({5, 0x8f, 0xff, 0xff, 0x7f})),
              truncated);                                                              // a long str constant
    EXPECT_EQ(refusal(HEADER + strings + bytes({0x8f, 0xff, 0xff, 0xff, 0x78})), truncated);  // function data
    EXPECT_EQ(refusal(HEADER + strings + bytes({(5 << 3) | 4, 0x00, 1 << 1, 1, 0x51, 0x63, 0x8f, 0xff, 0x7f})),
              truncated);                                                              // a child count
    EXPECT_EQ(refusal(HEADER + bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0x7f})), "ValueError: incompatible .qnb file");
    // Trailing bytes after the module are no part of any valid file.
    EXPECT_EQ(refusal(SMALLEST + "x"), "ValueError: incompatible .qnb file");
}

TEST_F(QnbTest, TruncationAtEveryOffsetIsRefused) {
    for (size_t len = 0; len < NESTED.size(); len++) {
        EXPECT_EQ(refusal(NESTED.substr(0, len)), "ValueError: truncated .qnb file") << len;
    }
}
