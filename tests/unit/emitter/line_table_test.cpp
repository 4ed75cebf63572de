// The line-number table: the emitter's entries for (offset, line) pairs, including big steps in bytes
// and in lines, decode back to the right line for every instruction.
#include <utility>
#include <vector>
#include "emitter_fixture.h"

namespace {

class LineTableTest : public EmitterTest {
protected:
    // Emits one-byte filler instructions, setting each pair's line when its offset is reached; returns
    // the prelude of the result.
    qn_bytecode_prelude_t run(const std::vector<std::pair<size_t, size_t>> &pairs, size_t end_offset) {
        scope = scope_new(SCOPE_MODULE, 0, 0);
        compile(scope, [&](emit_t *e) {
            size_t at = 0;
            for (const auto &p : pairs) {
                for (; at < p.first; ++at) {
                    qn_emit_bc_rot_two(e);
                }
                qn_emit_bc_set_source_line(e, p.second);
            }
            for (; at + 2 < end_offset; ++at) {
                qn_emit_bc_rot_two(e);
            }
            qn_emit_bc_load_const_tok(e, QN_TOKEN_KW_NONE);
            qn_emit_bc_return_value(e);
        });
        qn_bytecode_prelude_t prelude;
        qn_bytecode_prelude_decode(scope->raw_code->fun_data, &prelude);
        return prelude;
    }
    scope_t *scope = nullptr;
};

TEST_F(LineTableTest, EveryInstructionMapsToItsLine) {
    // (offset, line): small steps, more than 31 bytes, more than 6 lines in few bytes, more than 2047
    // lines at once, lines that go back (ignored), two lines at one offset, and long runs of both.
    const std::vector<std::pair<size_t, size_t>> pairs = {
        {0, 1},      {3, 2},     {4, 3},     {47, 6},     {54, 16},   {60, 3100},  {61, 3000},
        {62, 3101},  {62, 3102}, {300, 3103}, {301, 9000}, {333, 9007}, {340, 9008}, {1000, 9009},
    };
    const size_t end_offset = 1010;
    qn_bytecode_prelude_t prelude = run(pairs, end_offset);
    ASSERT_EQ(prelude.opcodes + end_offset, scope->raw_code->fun_data + scope->raw_code->fun_data_len);
    // The line in force at each offset: the last pair at or before it, ignoring lines that go back.
    size_t expect = 1;
    size_t next = 0;
    for (size_t off = 0; off < end_offset; ++off) {
        while (next < pairs.size() && pairs[next].first <= off) {
            if (pairs[next].second > expect) {
                expect = pairs[next].second;
            }
            ++next;
        }
        ASSERT_EQ(qn_bytecode_get_source_line(prelude.line_info, prelude.line_info_top, off), expect) << off;
    }
}

TEST_F(LineTableTest, EntryFormsForBigSteps) {
    struct {
        size_t bytes, lines;
        std::vector<byte> entries;
    } cases[] = {
        {5, 1, {0x25}},                          // one byte: b 5, l 1
        {31, 3, {0x7f}},                         // the largest one-byte entry
        {32, 1, {0x1f, 0x21}},                   // bytes beyond 31 first, the line with the rest
        {0, 6, {0x60, 0x60}},                    // up to 6 lines stay in one-byte entries
        {2, 7, {0x82, 0x07}},                    // two bytes: b 2, l 7
        {15, 2047, {0xff, 0xff}},                // the largest two-byte entry
        {3, 2048, {0xf3, 0xff, 0x20}},           // 2047 lines, then the last one
        {16, 7, {0x70, 0x60, 0x20}},             // 16 bytes do not fit a two-byte entry
    };
    for (const auto &c : cases) {
        qn_bytecode_prelude_t prelude = run({{c.bytes, 1 + c.lines}}, c.bytes + 2);
        std::vector<byte> got(prelude.line_info, prelude.line_info_top);
        EXPECT_EQ(got, c.entries) << c.bytes << " bytes, " << c.lines << " lines";
        EXPECT_EQ(qn_bytecode_get_source_line(prelude.line_info, prelude.line_info_top, c.bytes), 1 + c.lines);
        if (c.bytes > 0) {
            EXPECT_EQ(qn_bytecode_get_source_line(prelude.line_info, prelude.line_info_top, c.bytes - 1), 1u);
        }
    }
}

TEST_F(LineTableTest, OneBytePerTypicalLine) {
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t line = 2; line < 100; ++line) {
        pairs.push_back({(line - 2) * 4, line});
    }
    qn_bytecode_prelude_t prelude = run(pairs, 98 * 4 + 2);
    EXPECT_EQ((size_t)(prelude.line_info_top - prelude.line_info), pairs.size());
}

TEST_F(LineTableTest, OptimisationLevel3LeavesTheTableEmpty) {
    QN_STATE_VM(qn_optimise_value) = 3;
    qn_bytecode_prelude_t prelude = run({{2, 5}, {40, 900}}, 50);
    EXPECT_EQ(prelude.line_info, prelude.line_info_top);
    EXPECT_EQ(qn_bytecode_get_source_line(prelude.line_info, prelude.line_info_top, 45), 1u);
}

}  // namespace
