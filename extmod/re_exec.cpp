// The backtracking matcher over a compiled program: a loop per branch, recursion at every choice point,
// except that a loop over a one-character atom is run in place. Relies on extmod/re_prog.h, the
// machine-stack guard and the pending-event handling of the runtime.
#include "extmod/re_prog.h"
#include "py/qnstate.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "supervisor/shared/background_callback.h"

// Recursions between two looks at background callbacks and the pending exception: rare enough to cost
// nothing measurable, often enough that Ctrl-C stops an exponential pattern at once.
#define RE_PENDING_INTERVAL (256)

// A choice point being tried further out: its instruction and the subject position it was reached at.
typedef struct _re_choice_t {
    const byte *pc;
    const byte *sp;
} re_choice_t;

// The innermost choices being tried are remembered, in a ring in the matcher's state rather than in the
// recursive frames (which stay small): enough to see a loop come round to its own choice.
#define RE_CHOICES_KEPT (16)

typedef struct _re_exec_t {
    const Subject *input;
    const byte **caps;
    int ncaps;
    unsigned countdown;
    unsigned depth;  // choices being tried; the last RE_CHOICES_KEPT of them are in the ring
    re_choice_t choices[RE_CHOICES_KEPT];
    // The loop atom_loop_shape found last (kept here, not in the recursive frame, which stays small).
    const byte *loop_atom, *loop_exit;
    bool loop_greedy;
} re_exec_t;

// The class tests are kept out of the recursive loop, whose frame is paid once per level of backtracking.
__attribute__((noinline)) static bool named_class_has(byte letter, byte c) {
    bool in;
    switch (letter | 0x20) {
        case 'd':
            in = c >= '0' && c <= '9';
            break;
        case 's':
            in = c == ' ' || (c >= 9 && c <= 13);
            break;
        case 'w':
            in = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_';
            break;
        default:
            return false;
    }
    return (letter & 0x20) ? in : !in;  // the upper-case letter is the complement
}

// c is a byte of a bytes subject, or a code point of a str subject.
__attribute__((noinline)) static bool class_has(const byte *pairs, int n, uint32_t c) {
    for (int i = 0; i < n; i++, pairs += 2) {
        if (pairs[0] == RE_CLASS_PAIR_SPECIAL && pairs[1] == RE_CLASS_PAIR_WIDE) {
            uint32_t lo = (uint32_t)pairs[2] << 16 | (uint32_t)pairs[3] << 8 | pairs[4];
            uint32_t hi = (uint32_t)pairs[5] << 16 | (uint32_t)pairs[6] << 8 | pairs[7];
            if (lo <= c && c <= hi) {
                return true;
            }
            i += RE_CLASS_WIDE_PAIRS - 1;
            pairs += 2 * (RE_CLASS_WIDE_PAIRS - 1);
        } else if (pairs[0] == RE_CLASS_PAIR_SPECIAL) {
            // Named classes are ASCII: any other character counts as one no named class holds.
            if (pairs[1] == 0 ? c == 0 : named_class_has(pairs[1], c < 0x80 ? (byte)c : 0x80)) {
                return true;
            }
        } else if (pairs[0] <= c && c <= pairs[1]) {
            return true;
        }
    }
    return false;
}

// The code point of the character at sp of a str subject (valid UTF-8).
static uint32_t char_at(const byte *sp, const byte *end) {
    byte c = *sp++;
    if (c < 0xc0) {
        return c;
    }
    int more = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : 1;
    uint32_t cp = c & (0x3f >> more);
    while (more-- > 0 && sp < end) {
        cp = (cp << 6) | (*sp++ & 0x3f);
    }
    return cp;
}

// As the interpreter does at its jumps: queued callbacks first, then the pending exception.
static void run_pending(void) {
    background_callback_run_all();
    if (qn_state_ctx.thread.qn_pending_exception != QN_OBJ_NULL) {
        qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
    }
}

// Every level of recursion: the machine-stack guard, and now and then the pending events.
__attribute__((noinline)) static void enter_level(re_exec_t *ctx) {
    qn_cstack_check();
    if (--ctx->countdown == 0) {
        ctx->countdown = RE_PENDING_INTERVAL;
        run_pending();
    }
}

// One step past the byte at sp that a test accepted: in a str subject the rest of its character too.
static const byte *past_char(const re_exec_t *ctx, const byte *sp) {
    sp++;
    if (ctx->input->is_str) {
        while (sp < ctx->input->end && (*sp & 0xc0) == 0x80) {
            sp++;
        }
    }
    return sp;
}

// The code bytes of the instruction at pc when it consumes exactly one character (CHAR, ANY, a class),
// else 0.
static int one_char_atom_len(const byte *pc) {
    switch (pc[0]) {
        case CHAR:
        case NAMED_CLASS:
            return 2;
        case ANY:
            return 1;
        case CLASS:
        case CLASS_NOT:
            return 2 + 2 * pc[1];
        default:
            return 0;
    }
}

// The one-character atom at pc matched at sp: the position after it, or null.
static const byte *atom_step(const re_exec_t *ctx, const byte *pc, const byte *sp) {
    if (sp >= ctx->input->end) {
        return nullptr;
    }
    switch (pc[0]) {
        case CHAR:
            return *sp == pc[1] ? sp + 1 : nullptr;
        case NAMED_CLASS:
            return named_class_has(pc[1], *sp) ? past_char(ctx, sp) : nullptr;
        case ANY:
            return past_char(ctx, sp);
        default: {
            uint32_t c = ctx->input->is_str ? char_at(sp, ctx->input->end) : *sp;
            return class_has(pc + 2, pc[1], c) == (pc[0] == CLASS) ? past_char(ctx, sp) : nullptr;
        }
    }
}

// The start of the character that ends just before sp (never before floor).
static const byte *back_char(const re_exec_t *ctx, const byte *sp, const byte *floor) {
    sp--;
    while (ctx->input->is_str && sp > floor && (*sp & 0xc0) == 0x80) {
        sp--;
    }
    return sp;
}

static bool recursiveloop(re_exec_t *ctx, const byte *pc, const byte *sp);

// A loop over the one-character atom at atom, entered at sp, then the code at exit. Greedy: as many
// repetitions as match, then fewer; lazy: as few as will do. Each try of the exit is one level deep.
static bool atom_loop(re_exec_t *ctx, const byte *atom, const byte *exit, const byte *sp, bool greedy) {
    const byte *p = sp;
    if (!greedy) {
        for (;;) {
            if (recursiveloop(ctx, exit, p)) {
                return true;
            }
            if ((p = atom_step(ctx, atom, p)) == nullptr) {
                return false;
            }
        }
    }
    for (const byte *q; (q = atom_step(ctx, atom, p)) != nullptr; p = q) {
        if (--ctx->countdown == 0) {
            ctx->countdown = RE_PENDING_INTERVAL;
            run_pending();
        }
    }
    for (;;) {
        if (recursiveloop(ctx, exit, p)) {
            return true;
        }
        if (p == sp) {
            return false;
        }
        p = back_char(ctx, p, sp);
    }
}

// The split at op (SPLIT or RSPLIT, operand at op + 1) when it is the choice of a loop over a
// one-character atom: `*` (split, atom, JMP back to the split) or `+` (atom, RSPLIT/SPLIT back to it).
// Sets ctx's loop_atom, loop_exit and loop_greedy.
__attribute__((noinline)) static bool atom_loop_shape(re_exec_t *ctx, const byte *op) {
    const byte *next = op + 2, *target = next + (int8_t)op[1];
    if (target > next) {  // `*`: the atom follows, then the JMP back, then the exit (the target)
        int n = one_char_atom_len(next);
        const byte *jmp = next + n;
        if (n == 0 || jmp + 2 != target || jmp[0] != JMP || jmp + 2 + (int8_t)jmp[1] != op) {
            return false;
        }
        ctx->loop_atom = next;
        ctx->loop_exit = target;
        ctx->loop_greedy = op[0] == SPLIT;
        return true;
    }
    int n = one_char_atom_len(target);  // `+`: the atom just before, the exit after
    if (n == 0 || target + n != op) {
        return false;
    }
    ctx->loop_atom = target;
    ctx->loop_exit = next;
    ctx->loop_greedy = op[0] == RSPLIT;
    return true;
}

// The choice at op was reached at sp already further out with nothing consumed since: a loop came round
// without progress (a body such as `a*` that matched nothing), which is not tried again.
// (A ring entry overwritten by a deeper choice reads as unknown once that one is done: a repeat it would
// have shown goes unseen, which costs only depth, never a wrong answer.)
__attribute__((noinline)) static bool choice_repeats(const re_exec_t *ctx, const byte *op, const byte *sp) {
    unsigned kept = ctx->depth < RE_CHOICES_KEPT ? ctx->depth : RE_CHOICES_KEPT;
    for (unsigned i = 1; i <= kept; i++) {
        const re_choice_t *c = &ctx->choices[(ctx->depth - i) % RE_CHOICES_KEPT];
        if (c->pc == op) {
            return c->sp == sp;
        }
    }
    return false;
}

// A choice at op, reached at sp, is being tried from now until choice_done.
__attribute__((noinline)) static void choice_begin(re_exec_t *ctx, const byte *op, const byte *sp) {
    ctx->choices[ctx->depth % RE_CHOICES_KEPT] = {op, sp};
    ctx->depth++;
}

__attribute__((noinline)) static void choice_done(re_exec_t *ctx) {
    ctx->depth--;
    ctx->choices[ctx->depth % RE_CHOICES_KEPT].pc = nullptr;
}

static bool recursiveloop(re_exec_t *ctx, const byte *pc, const byte *sp) {
    enter_level(ctx);
    const byte *end = ctx->input->end;
    for (;;) {
        byte op = *pc++;
        switch (op) {
            case CHAR:
                if (sp >= end || *sp != *pc) {
                    return false;
                }
                pc++;
                sp++;
                break;
            case ANY:
            case CLASS:
            case CLASS_NOT:
            case NAMED_CLASS:
                if ((sp = atom_step(ctx, pc - 1, sp)) == nullptr) {
                    return false;
                }
                pc += one_char_atom_len(pc - 1) - 1;
                break;
            case BOL:
                if (sp != ctx->input->begin_line) {
                    return false;
                }
                break;
            case EOL:
                if (sp != end) {
                    return false;
                }
                break;
            case JMP:
                pc += 1 + (int8_t)*pc;
                break;
            case SPLIT:
            case RSPLIT:
                // The locals are few: this frame is paid once per level of backtracking.
                if (atom_loop_shape(ctx, pc - 1)) {
                    return atom_loop(ctx, ctx->loop_atom, ctx->loop_exit, sp, ctx->loop_greedy);
                }
                if (choice_repeats(ctx, pc - 1, sp)) {
                    pc = (int8_t)*pc > 0 ? pc + 1 + (int8_t)*pc : pc + 1;  // only the way out, further on
                    break;
                }
                choice_begin(ctx, pc - 1, sp);
                if (recursiveloop(ctx, op == SPLIT ? pc + 1 : pc + 1 + (int8_t)*pc, sp)) {
                    return true;  // the matcher's state is not used again after a match
                }
                choice_done(ctx);
                pc = op == SPLIT ? pc + 1 + (int8_t)*pc : pc + 1;
                break;
            case SAVE: {
                int k = *pc++;
                if (k >= ctx->ncaps) {
                    break;
                }
                const byte *old = ctx->caps[k];
                ctx->caps[k] = sp;
                if (recursiveloop(ctx, pc, sp)) {
                    return true;
                }
                ctx->caps[k] = old;
                return false;
            }
            case MATCH:
                return true;
            default:
                return false;  // not an instruction: the compiler never emits one
        }
    }
}

bool re_exec(const byte *pc, const Subject *input, const byte **caps, int ncaps) {
    re_exec_t ctx = {input, caps, ncaps, RE_PENDING_INTERVAL};
    return recursiveloop(&ctx, pc, input->begin);
}
