// libFuzzer target for the regular-expression compiler and matcher: the first two bytes (little-endian)
// give the length of the pattern that follows; the rest is the subject. A compiled program must have its measured size and be well formed (every
// instruction known, every branch inside the program, every slot inside the captures); matching it may
// only succeed, fail or raise (recursion depth, or the interrupt that bounds exponential patterns).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include "extmod/re_prog.h"
#include "tests/fuzz/fresh_interpreter.h"
#include "py/nlr.h"
#include "py/qnstate.h"
#include "py/runtime.h"
#include "supervisor/shared/background_callback.h"

alignas(16) static byte heap[64 * 1024];
alignas(16) static byte pystack[KORVY_PYSTACK_SIZE_DEFAULT];
alignas(4) static byte prog_buf[sizeof(ByteProg) + 64 * 1024];

static void check_program(const ByteProg *prog) {
    const byte *code = prog->insts;
    int pc = 0, n = 0, last = -1;
    while (pc < prog->bytelen) {
        last = code[pc];
        int size = 1, target = -1;
        switch (code[pc]) {
            case CHAR: case NAMED_CLASS: size = 2; break;
            case ANY: case BOL: case EOL: case MATCH: break;
            case CLASS: case CLASS_NOT: size = 2 + 2 * code[pc + 1]; break;
            case JMP: case SPLIT: case RSPLIT: size = 2; target = pc + 2 + (int8_t)code[pc + 1]; break;
            case SAVE:
                size = 2;
                if (code[pc + 1] >= 2 * (prog->sub + 1)) abort();
                break;
            default: abort();
        }
        if (target != -1 && (target < 0 || target >= prog->bytelen)) abort();
        pc += size;
        n++;
    }
    if (pc != prog->bytelen || n != prog->len || last != MATCH) abort();
}

// Bounds a match: after this many looks at the callbacks (256 recursions each) it is interrupted.
static int budget;
static background_callback_t budget_cb;
static void spend_budget(void *) {
    if (--budget > 0) {
        background_callback_add(&budget_cb, spend_budget, nullptr);
    } else {
        qn_sched_keyboard_interrupt();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) {
        return 0;
    }
    size_t pattern_len = data[0] | (size_t)data[1] << 8;
    if (pattern_len > size - 2) {
        pattern_len = size - 2;
    }
    const byte *pattern = data + 2, *subject = data + 2 + pattern_len;
    size_t subject_len = size - 2 - pattern_len;
    // Instrumented frames are larger than the board's.
    start_fresh_interpreter(QN_INTERP_FULL, heap, sizeof(heap), pystack, sizeof(pystack), KORVY_STACK_SIZE * 4);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        int bytelen = re_sizecode(pattern, pattern_len);
        if (bytelen >= 0 && (size_t)bytelen <= sizeof(prog_buf) - sizeof(ByteProg)) {
            ByteProg *prog = (ByteProg *)prog_buf;
            if (re_compile(pattern, pattern_len, prog, bytelen)) {
                check_program(prog);
                // The subject in a block of its own, so that reading past it is caught.
                byte *copy = (byte *)malloc(subject_len + 1);
                memcpy(copy, subject, subject_len);
                Subject s = {copy, copy, copy + subject_len};
                const byte *caps[2 * (RE_MAX_GROUPS + 1)] = {};
                int ncaps = 2 * (prog->sub + 1);
                budget = 200;
                background_callback_add(&budget_cb, spend_budget, nullptr);
                nlr_buf_t inner;
                if (nlr_push(&inner) == 0) {
                    for (int anchored = 0; anchored < 2; anchored++) {
                        if (re_exec(anchored ? re_prog_match_start(prog) : prog->insts, &s, caps, ncaps)) {
                            for (int i = 0; i < ncaps; i++) {
                                if (caps[i] != nullptr && (caps[i] < copy || caps[i] > copy + subject_len)) abort();
                            }
                            if (caps[0] == nullptr || caps[1] < caps[0]) abort();
                        }
                        memset(caps, 0, sizeof(caps));
                    }
                    nlr_pop();
                }
                budget_cb.fun = nullptr;  // a record still queued runs nothing
                qn_state_ctx.thread.qn_pending_exception = QN_OBJ_NULL;
                free(copy);
            }
        }
        nlr_pop();
    }
    qn_interp_stop();
    return 0;
}
