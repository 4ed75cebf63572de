// libFuzzer target for the lexer: lexes arbitrary bytes to END over a small collected heap, checking
// that it terminates, keeps its positions in order and never reads outside its input (AddressSanitizer).
// Relies on the lexer, the collector, nlr and the exception objects of the firmware library.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include "tests/fuzz/fresh_interpreter.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/qnstate.h"

// Small, so that long inputs run into collections and MemoryError as on the board.
alignas(16) static byte heap[64 * 1024];

static void fresh_interpreter(void) {
    start_fresh_interpreter(QN_INTERP_QSTR, heap, sizeof(heap));
}

static void check(bool ok) {
    if (!ok) {
        abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fresh_interpreter();
    // Every token consumes input except the layout tokens (at most one per line each way) and the
    // tokens of injected format calls, whose text is a bounded multiple of the source.
    const size_t max_tokens = 64 * size + 64;
    qn_lexer_t *volatile lex = nullptr;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        lex = qn_lexer_new_from_str_len(0, (const char *)data, size, 0);
        size_t n = 0;
        size_t line = lex->tok_line, column = lex->tok_column;
        while (lex->tok_kind != QN_TOKEN_END) {
            check(++n < max_tokens);
            check(lex->tok_kind < QN_TOKEN_NUMBER_OF && lex->tok_kind != QN_TOKEN_KW___DEBUG__);
            qn_lexer_to_next(lex);
            check(lex->tok_line > line || (lex->tok_line == line && lex->tok_column >= column));
            line = lex->tok_line;
            column = lex->tok_column;
        }
        qn_lexer_to_next(lex);  // END stays END
        check(lex->tok_kind == QN_TOKEN_END);
        nlr_pop();
    }
    // MemoryError and the \N NotImplementedError end the run early; the lexer is freed either way.
    qn_lexer_free(lex);
    qn_interp_stop();
    return 0;
}
