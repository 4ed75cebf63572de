// Token dumps: kind names in enumeration order and the line format of token_dump.h.
#include "token_dump.h"
#include <stdio.h>

// Indexed by the numeric kind, so the order must follow the enumeration: END is 0, NAME 8,
// KW_FALSE 14. The assertion below compares the number of entries alone; two names swapped would
// still compile.
static const char *const kind_names[] = {
    "END", "INVALID", "DEDENT_MISMATCH", "LONELY_STRING_OPEN", "MALFORMED_FSTRING", "NEWLINE", "INDENT",
    "DEDENT", "NAME", "INTEGER", "FLOAT_OR_IMAG", "STRING", "BYTES", "ELLIPSIS", "KW_FALSE", "KW_NONE",
    "KW_TRUE", "KW___DEBUG__", "KW_AND", "KW_AS", "KW_ASSERT", "KW_ASYNC", "KW_AWAIT", "KW_BREAK",
    "KW_CLASS", "KW_CONTINUE", "KW_DEF", "KW_DEL", "KW_ELIF", "KW_ELSE", "KW_EXCEPT", "KW_FINALLY",
    "KW_FOR", "KW_FROM", "KW_GLOBAL", "KW_IF", "KW_IMPORT", "KW_IN", "KW_IS", "KW_LAMBDA", "KW_NONLOCAL",
    "KW_NOT", "KW_OR", "KW_PASS", "KW_RAISE", "KW_RETURN", "KW_TRY", "KW_WHILE", "KW_WITH", "KW_YIELD",
    "OP_ASSIGN", "OP_TILDE", "OP_LESS", "OP_MORE", "OP_DBL_EQUAL", "OP_LESS_EQUAL", "OP_MORE_EQUAL",
    "OP_NOT_EQUAL", "OP_PIPE", "OP_CARET", "OP_AMPERSAND", "OP_DBL_LESS", "OP_DBL_MORE", "OP_PLUS",
    "OP_MINUS", "OP_STAR", "OP_AT", "OP_DBL_SLASH", "OP_SLASH", "OP_PERCENT", "OP_DBL_STAR",
    "DEL_PIPE_EQUAL", "DEL_CARET_EQUAL", "DEL_AMPERSAND_EQUAL", "DEL_DBL_LESS_EQUAL", "DEL_DBL_MORE_EQUAL",
    "DEL_PLUS_EQUAL", "DEL_MINUS_EQUAL", "DEL_STAR_EQUAL", "DEL_AT_EQUAL", "DEL_DBL_SLASH_EQUAL",
    "DEL_SLASH_EQUAL", "DEL_PERCENT_EQUAL", "DEL_DBL_STAR_EQUAL", "DEL_PAREN_OPEN", "DEL_PAREN_CLOSE",
    "DEL_BRACKET_OPEN", "DEL_BRACKET_CLOSE", "DEL_BRACE_OPEN", "DEL_BRACE_CLOSE", "DEL_COMMA", "DEL_COLON",
    "DEL_PERIOD", "DEL_SEMICOLON", "DEL_EQUAL", "DEL_MINUS_MORE",
};
static_assert(sizeof(kind_names) / sizeof(kind_names[0]) == QN_TOKEN_NUMBER_OF, "one name per kind");

const char *token_kind_name(qn_token_kind_t kind) {
    // The cast turns a negative value into a large one, so a single comparison covers both ends of
    // the range.
    return (unsigned)kind < QN_TOKEN_NUMBER_OF ? kind_names[kind] : "?";
}

std::string token_line(const qn_lexer_t *lex) {
    char pos[48];
    snprintf(pos, sizeof(pos), " %u:%u", (unsigned)lex->tok_line, (unsigned)lex->tok_column);
    std::string out = token_kind_name(lex->tok_kind);
    out += pos;
    // A token without text ends after its position with no trailing blank, so '' dumps as "STRING
    // 1:1".
    if (lex->vstr.len != 0) {
        out += ' ';
        for (size_t i = 0; i < lex->vstr.len; i++) {
            // Where char is signed a UTF-8 byte such as 0xc3 would be negative, and %02x would
            // print it sign-extended instead of as \xc3.
            unsigned char c = (unsigned char)lex->vstr.buf[i];
            if (c < 0x20 || c >= 0x7f) {
                char esc[8];
                snprintf(esc, sizeof(esc), "\\x%02x", c);
                out += esc;
            } else {
                out += (char)c;
            }
        }
    }
    return out;
}

void token_dump_lexer(qn_lexer_t *lex, std::string &out, size_t max_tokens) {
    for (size_t i = 0; i < max_tokens; i++) {
        // The lexer already holds a token on entry, so the line is written before moving on; this
        // also gets END into the dump. The string from token_line is gone before qn_lexer_to_next
        // can jump.
        out += token_line(lex);
        out += '\n';
        if (lex->tok_kind == QN_TOKEN_END) {
            break;
        }
        qn_lexer_to_next(lex);
    }
}
