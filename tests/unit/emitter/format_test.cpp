// Variable-length integers, the signature and the size header: encodings of edge values, round
// trips, and the opcode-format table that walks instructions.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "py/bc.h"

namespace {

// Encoders here get their output memory from a callback and an opaque environment pointer, so the
// tests pass sink_alloc with a byte_sink_t and then read the finished encoding from bytes. The
// variable-length tests compare those bytes with literals, or feed them back through the decoder
// with one extra byte appended to show where decoding stops. The opcode test needs no sink: it
// measures hand-written instructions and then checks the format table for all 256 byte values.
struct byte_sink_t {
    std::vector<byte> bytes;
};

// Appends room for n bytes; the encoders write into it.
byte *sink_alloc(void *env, size_t n) {
    byte_sink_t *s = (byte_sink_t *)env;
    // Growing the vector may move its storage, so a pointer from an earlier call is dead after
    // this one. The result must therefore be computed after the resize, counting n bytes back from
    // the new end.
    s->bytes.resize(s->bytes.size() + n);
    return s->bytes.data() + s->bytes.size() - n;
}

std::vector<byte> enc_uint(qn_uint_t v) {
    byte_sink_t s;
    qn_encode_uint(&s, sink_alloc, v);
    return s.bytes;
}

std::vector<byte> enc_sint(qn_int_t v) {
    byte_sink_t s;
    qn_encode_sint(&s, sink_alloc, v);
    return s.bytes;
}

// Values are cut into groups of seven bits, highest group first, and every byte but the last has
// bit 7 set. 300 is 2 * 128 + 44, which gives 0x82 0x2c. All 32 bits set leave four bits for the
// first of five bytes, hence 0x8f.
TEST(VarInt, KnownEncodings) {
    EXPECT_EQ(enc_uint(0), (std::vector<byte>{0x00}));
    EXPECT_EQ(enc_uint(127), (std::vector<byte>{0x7f}));
    EXPECT_EQ(enc_uint(128), (std::vector<byte>{0x81, 0x00}));
    EXPECT_EQ(enc_uint(300), (std::vector<byte>{0x82, 0x2c}));
    EXPECT_EQ(enc_uint(641), (std::vector<byte>{0x85, 0x01}));
    EXPECT_EQ(enc_uint(0xffffffff), (std::vector<byte>{0x8f, 0xff, 0xff, 0xff, 0x7f}));

    // In the signed form bit 6 of the first byte is the sign. 63 fits in one byte, but 64 would
    // set that bit and read as -64, so it needs a leading 0x80. In the same way -65 needs 0xff in
    // front of 0x3f.
    EXPECT_EQ(enc_sint(-1), (std::vector<byte>{0x7f}));
    EXPECT_EQ(enc_sint(63), (std::vector<byte>{0x3f}));
    EXPECT_EQ(enc_sint(64), (std::vector<byte>{0x80, 0x40}));
    EXPECT_EQ(enc_sint(-64), (std::vector<byte>{0x40}));
    EXPECT_EQ(enc_sint(-65), (std::vector<byte>{0xff, 0x3f}));
    EXPECT_EQ(enc_sint(48), (std::vector<byte>{0x30}));
    EXPECT_EQ(enc_sint(-17), (std::vector<byte>{0x6f}));
}

TEST(VarInt, RoundTripsOnEdgeValues) {
    // The pairs sit on both sides of each seven-bit boundary, such as 0x3fff (two bytes) and
    // 0x4000 (three bytes), so an encoding that is one byte too long or too short shows up.
    const qn_uint_t uvals[] = {0, 1, 0x7f, 0x80, 0x3fff, 0x4000, 0x1fffff, 0x200000, 0x0fffffff, 0x10000000,
                               0x7fffffff, 0x80000000u, 0xffffffffu};
    for (qn_uint_t v : uvals) {
        std::vector<byte> b = enc_uint(v);
        EXPECT_EQ(b.size(), qn_encode_uint_len(v)) << v;
        b.push_back(0xee);  // a following byte must not be consumed
        const byte *p = b.data();
        EXPECT_EQ(qn_decode_uint(&p), v);
        EXPECT_EQ(*p, 0xee) << v;
        // These two take the pointer by value, so they start again from the first byte. Skipping
        // must stop on the appended 0xee, which is why one is subtracted from the size.
        EXPECT_EQ(qn_decode_uint_value(b.data()), v);
        EXPECT_EQ(qn_decode_uint_skip(b.data()), b.data() + b.size() - 1);
    }
    const qn_int_t svals[] = {0, 1, -1, 63, 64, -64, -65, 8191, 8192, -8192, -8193, 0x3fffffff, -0x40000000,
                              0x7fffffff, (qn_int_t)0x80000000};
    for (qn_int_t v : svals) {
        std::vector<byte> b = enc_sint(v);
        // Five groups of seven bits hold 35 bits, enough for any 32-bit value with its sign.
        EXPECT_LE(b.size(), 5u) << v;
        b.push_back(0xee);
        const byte *p = b.data();
        EXPECT_EQ(qn_decode_sint(&p), v);
        EXPECT_EQ(*p, 0xee) << v;
    }
}

TEST(Signature, RoundTripsAndStaysShortForSmallFunctions) {
    // Fields in order: n_state, n_exc_stack, scope_flags, n_pos_args, n_kwonly_args,
    // n_def_pos_args. n_state is stored less one, so it must be at least 1; 16 is the largest that
    // fits the four S bits of the first byte.
    const qn_bytecode_signature_t cases[] = {
        {1, 0, 0, 0, 0, 0},              // one byte
        {16, 1, 0, 3, 0, 0},             // still one byte: S = 15, E = 1, A = 3
        {17, 0, 0, 0, 0, 0},             // S needs a continuation byte
        {5, 0, QN_SCOPE_FLAG_GENERATOR, 0, 0, 0},
        {3, 0, 0, 2, 1, 1},              // def f(a, b=1, *, c)
        {300, 7, 0x1f, 40, 9, 33},
        {0x10000, 0xff, 0x1f, 0xffff, 0xffff, 0xffff},
    };
    for (const qn_bytecode_signature_t &sig : cases) {
        byte_sink_t s;
        qn_bytecode_encode_signature(&s, sink_alloc, &sig);
        s.bytes.push_back(0x42);
        const byte *p = s.bytes.data();
        qn_bytecode_signature_t got;
        qn_bytecode_decode_signature(&p, &got);
        EXPECT_EQ(*p, 0x42);
        EXPECT_EQ(got.n_state, sig.n_state);
        EXPECT_EQ(got.n_exc_stack, sig.n_exc_stack);
        EXPECT_EQ(got.scope_flags, sig.scope_flags);
        EXPECT_EQ(got.n_pos_args, sig.n_pos_args);
        EXPECT_EQ(got.n_kwonly_args, sig.n_kwonly_args);
        EXPECT_EQ(got.n_def_pos_args, sig.n_def_pos_args);
        // Reads the flags straight from the start of the signature, without a full decode, and
        // must agree with it.
        EXPECT_EQ(qn_bytecode_scope_flags(s.bytes.data()), sig.scope_flags);
        // Every byte but the last carries the continuation bit; no byte of a signature is 0 after the first.
        for (size_t i = 0; i + 2 < s.bytes.size(); ++i) {
            EXPECT_TRUE(s.bytes[i] & 0x80);
        }
        // The size includes the appended 0x42, so this means a signature of two bytes or more. A
        // zero last byte would be a continuation that adds nothing.
        if (s.bytes.size() > 2) {
            EXPECT_NE(s.bytes[s.bytes.size() - 2], 0);
        }
    }
    byte_sink_t one;
    const qn_bytecode_signature_t small = {16, 1, 0, 3, 0, 0};
    qn_bytecode_encode_signature(&one, sink_alloc, &small);
    EXPECT_EQ(one.bytes, (std::vector<byte>{0x7f}));
    // The flags ride in bit 6 of the continuation bytes.
    byte_sink_t gen;
    // Each continuation byte carries one flag, lowest first. The generator flag is bit 0 and shows
    // in the second byte as 0xc0; the async flag is bit 4, so three empty 0x80 bytes come before
    // the final 0x40.
    const qn_bytecode_signature_t g = {1, 0, QN_SCOPE_FLAG_GENERATOR | QN_SCOPE_FLAG_ASYNC, 0, 0, 0};
    qn_bytecode_encode_signature(&gen, sink_alloc, &g);
    EXPECT_EQ(gen.bytes, (std::vector<byte>{0x80, 0xc0, 0x80, 0x80, 0x80, 0x40}));
}

TEST(SizeHeader, RoundTripsAndIsNeverZero) {
    const size_t cases[][2] = {{1, 0}, {63, 1}, {64, 0}, {64, 3}, {4095, 2}, {70000, 255}};
    for (const auto &c : cases) {
        byte_sink_t s;
        qn_bytecode_encode_size(&s, sink_alloc, c[0], c[1]);
        EXPECT_NE(s.bytes[0], 0);
        const byte *p = s.bytes.data();
        size_t n_info, n_cell;
        qn_bytecode_decode_size(&p, &n_info, &n_cell);
        // The decoder must end exactly where the encoder stopped, since nothing is appended here.
        EXPECT_EQ(p, s.bytes.data() + s.bytes.size());
        EXPECT_EQ(n_info, c[0]);
        EXPECT_EQ(n_cell, c[1]);
    }
}

TEST(OpcodeFormat, SizesOfEveryForm) {
    // An operand's length follows from bit 7 of its own bytes: a variable-length integer runs to
    // the first byte with it clear, while a label takes a second byte only if its first has it
    // set. In 0x40 0x41 0x81 the label is just 0x41, and 0x81 is the extra byte, not a
    // continuation.
    struct {
        std::vector<byte> code;
        unsigned fmt;
        size_t size;
    } cases[] = {
        {{0x51}, QN_BC_FORMAT_BYTE, 1},
        {{0xaf}, QN_BC_FORMAT_BYTE, 1},
        {{0xf9}, QN_BC_FORMAT_BYTE, 1},
        {{0x11, 0x82, 0x2c}, QN_BC_FORMAT_QSTR, 3},
        {{0x22, 0xff, 0x3f}, QN_BC_FORMAT_VAR_UINT, 3},
        {{0x20, 0x01, 0x02}, QN_BC_FORMAT_VAR_UINT, 3},  // child, then the cell count byte
        {{0x42, 0x40}, QN_BC_FORMAT_OFFSET, 2},
        {{0x42, 0x80, 0x80}, QN_BC_FORMAT_OFFSET, 3},
        {{0x40, 0x41, 0x81}, QN_BC_FORMAT_OFFSET, 3},  // unwind jump: label, then its byte
        {{0x40, 0x81, 0x80, 0x02}, QN_BC_FORMAT_OFFSET, 4},
        {{0x4b, 0x05}, QN_BC_FORMAT_OFFSET, 2},
    };
    for (const auto &c : cases) {
        size_t size;
        EXPECT_EQ(qn_opcode_format(c.code.data(), &size), c.fmt) << std::hex << (int)c.code[0];
        EXPECT_EQ(size, c.size) << std::hex << (int)c.code[0];
    }
    // Exactly the unassigned byte values are not opcodes.
    const std::vector<std::pair<int, int>> invalid = {{0x00, 0x0f}, {0x1d, 0x1f}, {0x38, 0x3f}, {0x41, 0x41},
                                                      {0x4c, 0x4f}, {0x60, 0x61}, {0x6a, 0x6f}, {0xd4, 0xd6},
                                                      {0xfa, 0xff}};
    for (int op = 0; op < 256; ++op) {
        bool expect_invalid = false;
        for (auto r : invalid) {
            expect_invalid |= op >= r.first && op <= r.second;
        }
        // The low three bits of a table entry hold the format. Comparing both ways catches a gap
        // that was given a format as well as an opcode that lost its own.
        EXPECT_EQ((qn_bc_format_table.f[op] & 7) == QN_BC_FORMAT_INVALID, expect_invalid) << std::hex << op;
    }
}

}  // namespace
