// Jumps: short and long forms at their limits, shrinking over repeated emitting passes until stable,
// every jump landing on its label, unwinding jumps, and offsets too large for any form.
#include <random>
#include <vector>
#include "emitter_fixture.h"

namespace {

struct decoded_jump_t {
    size_t offset;
    size_t target;
    size_t size;  // of the label field: 1 or 2
};

// Every jump of the finished code, in order, with its absolute target.
std::vector<decoded_jump_t> decode_jumps(const qn_raw_code_t *rc, const byte **code_out = nullptr) {
    qn_bytecode_prelude_t prelude;
    qn_bytecode_prelude_decode(rc->fun_data, &prelude);
    const byte *code = prelude.opcodes;
    const byte *end = rc->fun_data + rc->fun_data_len;
    std::vector<decoded_jump_t> out;
    for (const byte *ip = code; ip < end;) {
        size_t size;
        unsigned fmt = qn_opcode_format(ip, &size);
        if (fmt == QN_BC_FORMAT_OFFSET) {
            byte op = ip[0];
            const byte *l = ip + 1;
            long v;
            size_t field;
            if (l[0] & 0x80) {
                v = (l[0] & 0x7f) | (l[1] << 7);
                v -= qn_bc_label_is_signed(op) ? 0x4000 : 0;
                field = 2;
            } else {
                v = l[0];
                v -= qn_bc_label_is_signed(op) ? 0x40 : 0;
                field = 1;
            }
            out.push_back({(size_t)(ip - code), (size_t)((l + field - code) + v), field});
        }
        ip += size;
    }
    if (code_out != nullptr) {
        *code_out = code;
    }
    return out;
}

using JumpTest = EmitterTest;

TEST_F(JumpTest, BackwardLoopJumpIsShortUpTo62BytesOfBody) {
    for (int body : {62, 63}) {
        scope_t *m = scope_new(SCOPE_MODULE, 0, 0);
        compile(m, [&](emit_t *e) {
            qn_emit_bc_label_assign(e, 0);
            for (int i = 0; i < body; ++i) {
                qn_emit_bc_rot_two(e);
            }
            qn_emit_bc_jump(e, 0);
        });
        std::vector<decoded_jump_t> j = decode_jumps(m->raw_code);
        ASSERT_EQ(j.size(), 1u);
        EXPECT_EQ(j[0].target, 0u);
        EXPECT_EQ(j[0].size, body == 62 ? 1u : 2u) << body;
    }
}

TEST_F(JumpTest, LimitsOfTheTwoByteForm) {
    // (kind, filler bytes, fits): a signed forward jump reaches 0x3fff bytes past itself, a signed backward
    // one 0x3ffd bytes of loop body, an unsigned one 0x7fff bytes.
    struct {
        int kind;  // 0 signed forward, 1 signed backward, 2 unsigned forward
        int filler;
        bool fits;
    } cases[] = {{0, 0x3fff, true}, {0, 0x4000, false}, {1, 0x3ffd, true}, {1, 0x3ffe, false},
                 {2, 0x7fff, true}, {2, 0x8000, false}};
    for (const auto &c : cases) {
        qn_emit_common_init(&common, Q("test.py"));
        scope_t *m = scope_new(SCOPE_MODULE, 0, 0);
        qn_obj_t exc = catch_raise([&] {
            compile(m, [&](emit_t *e) {
                if (c.kind == 1) {
                    qn_emit_bc_label_assign(e, 0);
                }
                qn_emit_bc_load_const_tok(e, QN_TOKEN_KW_TRUE);
                if (c.kind == 0) {
                    qn_emit_bc_pop_jump_if(e, true, 0);
                } else if (c.kind == 2) {
                    qn_emit_bc_jump_if_or_pop(e, true, 0);
                    qn_emit_bc_load_const_tok(e, QN_TOKEN_KW_TRUE);
                }
                // Filler brings the distance to exactly c.filler (the second TRUE counts for kinds 1 and 2).
                for (int i = 0; i < c.filler - (c.kind == 0 ? 0 : 1); ++i) {
                    qn_emit_bc_rot_two(e);
                }
                if (c.kind == 1) {
                    qn_emit_bc_pop_jump_if(e, true, 0);
                } else {
                    qn_emit_bc_label_assign(e, 0);
                    if (c.kind == 2) {
                        qn_emit_bc_pop_top(e);
                    }
                }
                qn_emit_bc_load_const_tok(e, QN_TOKEN_KW_NONE);
                qn_emit_bc_return_value(e);
            });
        });
        if (c.fits) {
            ASSERT_EQ(raised(exc), "") << c.kind << " " << c.filler;
            std::vector<decoded_jump_t> j = decode_jumps(m->raw_code);
            ASSERT_EQ(j.size(), 1u);
            EXPECT_EQ(j[0].size, 2u);
            EXPECT_EQ(j[0].target, c.kind == 1 ? 0u : 4u + c.filler);
        } else {
            EXPECT_EQ(raised(exc), "RuntimeError: bytecode overflow") << c.kind << " " << c.filler;
        }
    }
}

// A pseudo-random mix of forward and backward, signed and unsigned jumps over fillers near the short-form
// limits: the passes settle, every jump lands on its label, and every jump is short exactly when its
// distance allows.
TEST_F(JumpTest, ShrinkingConvergesAndJumpsLandOnTheirLabels) {
    int most_passes = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        const int n_labels = 8;
        struct item_t {
            int kind;  // 0 filler, 1 label, 2 pop_jump_if, 3 jump_if_or_pop (forward only)
            int arg;
        };
        std::vector<item_t> prog;
        std::vector<int> order(n_labels);
        for (int i = 0; i < n_labels; ++i) {
            order[i] = i;
        }
        std::shuffle(order.begin(), order.end(), rng);
        std::vector<bool> placed(n_labels);
        for (int l : order) {
            for (int k = 0; k < 3; ++k) {
                prog.push_back({0, (int)(rng() % 70)});
                int target = rng() % n_labels;
                if (placed[target] || rng() % 2) {
                    prog.push_back({2, target});
                } else {
                    prog.push_back({3, target});
                }
            }
            prog.push_back({1, l});
            placed[l] = true;
        }
        qn_emit_common_init(&common, Q("test.py"));
        scope_t *m = scope_new(SCOPE_MODULE, 0, 0);
        std::vector<int> jump_labels;
        int passes = compile(m, [&](emit_t *e) {
            jump_labels.clear();
            for (const item_t &it : prog) {
                if (it.kind == 0) {
                    for (int i = 0; i < it.arg; ++i) {
                        qn_emit_bc_rot_two(e);
                    }
                } else if (it.kind == 1) {
                    qn_emit_bc_label_assign(e, it.arg);
                    qn_emit_bc_load_const_small_int(e, it.arg);  // marks where the label is
                    qn_emit_bc_pop_top(e);
                } else {
                    qn_emit_bc_load_const_tok(e, QN_TOKEN_KW_TRUE);
                    if (it.kind == 2) {
                        qn_emit_bc_pop_jump_if(e, true, it.arg);
                    } else {
                        qn_emit_bc_jump_if_or_pop(e, true, it.arg);
                    }
                    jump_labels.push_back(it.arg);
                }
            }
            qn_emit_bc_load_const_tok(e, QN_TOKEN_KW_NONE);
            qn_emit_bc_return_value(e);
        });
        EXPECT_LT(passes, 10) << seed;
        most_passes = std::max(most_passes, passes);
        const byte *code;
        std::vector<decoded_jump_t> jumps = decode_jumps(m->raw_code, &code);
        ASSERT_EQ(jumps.size(), jump_labels.size()) << seed;
        for (size_t i = 0; i < jumps.size(); ++i) {
            EXPECT_EQ(code[jumps[i].target], 0x80 + jump_labels[i]) << seed << " jump " << i;
            long d = (long)jumps[i].target - (long)jumps[i].offset;
            bool is_signed = qn_bc_label_is_signed(code[jumps[i].offset]);
            bool short_fits = is_signed ? (d - 2 >= -64 && d - 2 <= 63) : (d - 2 >= 0 && d - 2 <= 127);
            EXPECT_EQ(jumps[i].size, short_fits ? 1u : 2u) << seed << " jump " << i;
        }
    }
    EXPECT_GE(most_passes, 2);  // some programs needed the emitting pass repeated
}

TEST_F(JumpTest, BreakAndContinueOutOfBlocks) {
    // for x in it:            break out of the for loop: the iterator's four slots go with it
    //     try: break          (through one block: UNWIND_JUMP with the iterator bit)
    //     finally: pass
    //     continue            (no block: a plain jump)
    scope_t *m = scope_new(SCOPE_MODULE, 0, 0);
    const qn_uint_t BREAK = 0 | QN_EMIT_BREAK_FROM_FOR, CONT = 1, POP = 2, FIN = 3;
    compile(m, [&](emit_t *e) {
        qn_emit_bc_load_global(e, Q("it"), QN_EMIT_IDOP_GLOBAL_NAME);
        qn_emit_bc_get_iter(e, true);
        qn_emit_bc_label_assign(e, CONT);
        qn_emit_bc_for_iter(e, POP);
        qn_emit_bc_store_global(e, Q("x"), QN_EMIT_IDOP_GLOBAL_NAME);
        qn_emit_bc_setup_block(e, FIN, QN_EMIT_SETUP_BLOCK_FINALLY);
        qn_emit_bc_unwind_jump(e, BREAK, 1);
        qn_emit_bc_load_const_tok(e, QN_TOKEN_KW_NONE);
        qn_emit_bc_label_assign(e, FIN);
        qn_emit_bc_adjust_stack_size(e, 1);
        qn_emit_bc_adjust_stack_size(e, -1);
        qn_emit_bc_end_finally(e);
        qn_emit_bc_unwind_jump(e, BREAK, 0);
        qn_emit_bc_unwind_jump(e, CONT, 0);
        qn_emit_bc_label_assign(e, POP);
        qn_emit_bc_for_iter_end(e);
        qn_emit_bc_label_assign(e, BREAK);
        qn_emit_bc_load_const_tok(e, QN_TOKEN_KW_NONE);
        qn_emit_bc_return_value(e);
    });
    // Depth: iterator 4, item 1, then the finally handler's marker and its +1 while the body runs.
    EXPECT_EQ(listing(m),
              "<module>: n_state 6 n_exc_stack 0 flags 0x00 pos 0 kwonly 0 def 0\n"
              "args:\n"
              "cells:\n"
              "0 L1 LOAD_NAME it\n"
              "2 L1 GET_ITER_STACK\n"
              "3 L1 FOR_ITER 19\n"
              "5 L1 STORE_NAME x\n"
              "7 L1 SETUP_FINALLY 12\n"
              "9 L1 UNWIND_JUMP 19 0x81\n"
              "12 L1 END_FINALLY\n"
              "13 L1 POP_TOP\n"
              "14 L1 POP_TOP\n"
              "15 L1 POP_TOP\n"
              "16 L1 POP_TOP\n"
              "17 L1 JUMP 19\n"
              "19 L1 LOAD_CONST_NONE\n"
              "20 L1 RETURN_VALUE\n");
}

}  // namespace
