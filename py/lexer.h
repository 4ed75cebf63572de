// The lexer: turns Python source bytes from a qn_reader_t into tokens for the parser, with Python's
// layout rule and f-strings rewritten into str.format calls. Relies on py/reader.h, py/vstr.h, py/qstr.h.
#pragma once
#include "py/qnconfig.h"
#include "py/qstr.h"
#include "py/reader.h"
#include "py/vstr.h"

// The numbering is part of the grammar encoding and of parse-tree leaves: never reorder.
typedef enum _qn_token_kind_t {
    QN_TOKEN_END,  // 0
    QN_TOKEN_INVALID,
    QN_TOKEN_DEDENT_MISMATCH,
    QN_TOKEN_LONELY_STRING_OPEN,
    QN_TOKEN_MALFORMED_FSTRING,
    QN_TOKEN_NEWLINE,  // 5
    QN_TOKEN_INDENT,
    QN_TOKEN_DEDENT,
    QN_TOKEN_NAME,
    QN_TOKEN_INTEGER,
    QN_TOKEN_FLOAT_OR_IMAG,  // 10
    QN_TOKEN_STRING,
    QN_TOKEN_BYTES,
    QN_TOKEN_ELLIPSIS,

    QN_TOKEN_KW_FALSE,  // 14: keywords in table order
    QN_TOKEN_KW_NONE,
    QN_TOKEN_KW_TRUE,
    QN_TOKEN_KW___DEBUG__,
    QN_TOKEN_KW_AND,
    QN_TOKEN_KW_AS,
    QN_TOKEN_KW_ASSERT,  // 20
    QN_TOKEN_KW_ASYNC,
    QN_TOKEN_KW_AWAIT,
    QN_TOKEN_KW_BREAK,
    QN_TOKEN_KW_CLASS,
    QN_TOKEN_KW_CONTINUE,
    QN_TOKEN_KW_DEF,
    QN_TOKEN_KW_DEL,
    QN_TOKEN_KW_ELIF,
    QN_TOKEN_KW_ELSE,
    QN_TOKEN_KW_EXCEPT,  // 30
    QN_TOKEN_KW_FINALLY,
    QN_TOKEN_KW_FOR,
    QN_TOKEN_KW_FROM,
    QN_TOKEN_KW_GLOBAL,
    QN_TOKEN_KW_IF,
    QN_TOKEN_KW_IMPORT,
    QN_TOKEN_KW_IN,
    QN_TOKEN_KW_IS,
    QN_TOKEN_KW_LAMBDA,
    QN_TOKEN_KW_NONLOCAL,  // 40
    QN_TOKEN_KW_NOT,
    QN_TOKEN_KW_OR,
    QN_TOKEN_KW_PASS,
    QN_TOKEN_KW_RAISE,
    QN_TOKEN_KW_RETURN,
    QN_TOKEN_KW_TRY,
    QN_TOKEN_KW_WHILE,
    QN_TOKEN_KW_WITH,
    QN_TOKEN_KW_YIELD,

    QN_TOKEN_OP_ASSIGN,  // 50
    QN_TOKEN_OP_TILDE,

    // Order of these six matters for the compiler's comparison operators.
    QN_TOKEN_OP_LESS,
    QN_TOKEN_OP_MORE,
    QN_TOKEN_OP_DBL_EQUAL,
    QN_TOKEN_OP_LESS_EQUAL,
    QN_TOKEN_OP_MORE_EQUAL,
    QN_TOKEN_OP_NOT_EQUAL,

    // The binary operators come in the same order as their augmented-assignment forms below.
    QN_TOKEN_OP_PIPE,
    QN_TOKEN_OP_CARET,
    QN_TOKEN_OP_AMPERSAND,  // 60
    QN_TOKEN_OP_DBL_LESS,
    QN_TOKEN_OP_DBL_MORE,
    QN_TOKEN_OP_PLUS,
    QN_TOKEN_OP_MINUS,
    QN_TOKEN_OP_STAR,
    QN_TOKEN_OP_AT,
    QN_TOKEN_OP_DBL_SLASH,
    QN_TOKEN_OP_SLASH,
    QN_TOKEN_OP_PERCENT,
    QN_TOKEN_OP_DBL_STAR,  // 70

    QN_TOKEN_DEL_PIPE_EQUAL,
    QN_TOKEN_DEL_CARET_EQUAL,
    QN_TOKEN_DEL_AMPERSAND_EQUAL,
    QN_TOKEN_DEL_DBL_LESS_EQUAL,
    QN_TOKEN_DEL_DBL_MORE_EQUAL,
    QN_TOKEN_DEL_PLUS_EQUAL,
    QN_TOKEN_DEL_MINUS_EQUAL,
    QN_TOKEN_DEL_STAR_EQUAL,
    QN_TOKEN_DEL_AT_EQUAL,
    QN_TOKEN_DEL_DBL_SLASH_EQUAL,  // 80
    QN_TOKEN_DEL_SLASH_EQUAL,
    QN_TOKEN_DEL_PERCENT_EQUAL,
    QN_TOKEN_DEL_DBL_STAR_EQUAL,

    QN_TOKEN_DEL_PAREN_OPEN,
    QN_TOKEN_DEL_PAREN_CLOSE,
    QN_TOKEN_DEL_BRACKET_OPEN,
    QN_TOKEN_DEL_BRACKET_CLOSE,
    QN_TOKEN_DEL_BRACE_OPEN,
    QN_TOKEN_DEL_BRACE_CLOSE,
    QN_TOKEN_DEL_COMMA,  // 90
    QN_TOKEN_DEL_COLON,
    QN_TOKEN_DEL_PERIOD,
    QN_TOKEN_DEL_SEMICOLON,
    QN_TOKEN_DEL_EQUAL,
    QN_TOKEN_DEL_MINUS_MORE,

    QN_TOKEN_NUMBER_OF,  // 96: a count, never produced
} qn_token_kind_t;

typedef struct _qn_lexer_t {
    qstr source_name;     // file name for error positions and tracebacks
    qn_reader_t reader;   // owned: closed by qn_lexer_free
    uint32_t chr0;        // current character; 0 is end of input
    uint8_t chr1, chr2;   // two characters of lookahead
    size_t line, column;  // position of chr0, counted from 1
    qn_int_t emit_dent;   // pending INDENT (> 0) or DEDENT (< 0) tokens
    qn_int_t nested_bracket_level;  // open ( [ {; newlines are ignored while it is not 0
    size_t alloc_indent_level;
    size_t num_indent_level;
    uint16_t *indent_level;  // indentation stack (columns - 1); entry 0 is always 0
    size_t tok_line, tok_column;  // position of the current token's first character
    qn_token_kind_t tok_kind;
    vstr_t vstr;                  // text of NAME, INTEGER, FLOAT_OR_IMAG, STRING and BYTES tokens
    vstr_t inject_chrs;           // characters injected into the input (f-string rewriting)
    size_t inject_chrs_idx;       // read position in inject_chrs; 0 when nothing is injected
    vstr_t fstring_args;          // ".format(...)" text being built for the current f-string
    // Per window character (bit 0 = chr0): it stands for a byte that has no place in source text, a NUL
    // (read as 0x01) or a byte that breaks UTF-8.
    uint8_t nul_window;
    // Per window character: it is injected text, which has no source position of its own.
    uint8_t injected_window;
    bool nul_passed;  // such a byte was consumed since the current token began
    size_t nul_line, nul_column;
    // UTF-8 checking of the source bytes: continuation bytes still due, and the range the next one must
    // be in (narrower after some lead bytes, which refuses overlong forms, surrogates and beyond U+10FFFF).
    uint8_t utf8_due, utf8_lo, utf8_hi;
} qn_lexer_t;

// Creates a lexer that owns reader and reads the first token. The reader is closed if this raises.
qn_lexer_t *qn_lexer_new(qstr src_name, qn_reader_t reader);
// A lexer over len bytes at str; free_len as for qn_reader_new_mem.
qn_lexer_t *qn_lexer_new_from_str_len(qstr src_name, const char *str, size_t len, size_t free_len);
// A lexer over a file (raises OSError when it cannot be opened); the file name is the source name.
qn_lexer_t *qn_lexer_new_from_file(qstr filename);
// Closes the reader and frees everything; accepts null.
void qn_lexer_free(qn_lexer_t *lex);
// Advances to the next token: tok_kind, tok_line, tok_column and vstr then describe it.
void qn_lexer_to_next(qn_lexer_t *lex);
