// The backtracking matcher over a compiled program: a loop per branch, recursion at every choice point.
// Relies on extmod/re_prog.h, the machine-stack guard and the pending-event handling of the runtime.
#include "extmod/re_prog.h"
#include "py/qnstate.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "supervisor/shared/background_callback.h"

// Recursions between two looks at background callbacks and the pending exception: rare enough to cost
// nothing measurable, often enough that Ctrl-C stops an exponential pattern at once.
#define RE_PENDING_INTERVAL (256)

typedef struct _re_exec_t {
    const Subject *input;
    const byte **caps;
    int ncaps;
    unsigned countdown;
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

__attribute__((noinline)) static bool class_has(const byte *pairs, int n, byte c) {
    for (int i = 0; i < n; i++, pairs += 2) {
        if (pairs[0] == RE_CLASS_PAIR_SPECIAL) {
            if (pairs[1] == 0 ? c == 0 : named_class_has(pairs[1], c)) {
                return true;
            }
        } else if (pairs[0] <= c && c <= pairs[1]) {
            return true;
        }
    }
    return false;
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
                if (sp >= end) {
                    return false;
                }
                sp++;
                break;
            case CLASS:
            case CLASS_NOT: {
                if (sp >= end) {
                    return false;
                }
                int n = *pc;
                if (class_has(pc + 1, n, *sp) != (op == CLASS)) {
                    return false;
                }
                pc += 1 + 2 * n;
                sp++;
                break;
            }
            case NAMED_CLASS:
                if (sp >= end || !named_class_has(*pc, *sp)) {
                    return false;
                }
                pc++;
                sp++;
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
                if (recursiveloop(ctx, pc + 1, sp)) {
                    return true;
                }
                pc += 1 + (int8_t)*pc;
                break;
            case RSPLIT:
                if (recursiveloop(ctx, pc + 1 + (int8_t)*pc, sp)) {
                    return true;
                }
                pc++;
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
