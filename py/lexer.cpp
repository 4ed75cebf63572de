// The lexer: reads source through a three-character window and produces the tokens of Python,
// with layout tokens and f-strings rewritten into str.format calls. Relies on vstr, the collected heap,
// nlr and the VM state (optimisation level).
#include <string.h>
#include "py/lexer.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/qnstate.h"
#include "py/runtime.h"
#include "py/qntext.h"

#define INDENT_LEVEL_ALLOC_INIT (10)
#define INDENT_LEVEL_ALLOC_INC (8)
#define VSTR_ALLOC_INIT (32)
// Indentation stack entries are 16 bits; a deeper line cannot be represented and is refused.
#define INDENT_MAX (0xffff)

// Bit 0 of the per-window masks is chr0, bit 2 is chr2 (the character fetched last).
#define WINDOW_NEW_BIT (4)

// ---- The character window ----

static bool is_end(const qn_lexer_t *lex) { return lex->chr0 == 0; }
static bool is_physical_newline(const qn_lexer_t *lex) { return lex->chr0 == '\n'; }
static bool is_char(const qn_lexer_t *lex, byte c) { return lex->chr0 == c; }
static bool is_char_or(const qn_lexer_t *lex, byte a, byte b) { return lex->chr0 == a || lex->chr0 == b; }
static bool is_quote_chr(uint32_t c) { return c == '\'' || c == '"'; }
static bool is_digit_chr(uint32_t c) { return c >= '0' && c <= '9'; }
static bool is_letter_chr(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static bool is_hex_digit_chr(uint32_t c) {
    return is_digit_chr(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
static uint32_t hex_digit_value(uint32_t c) {
    return is_digit_chr(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}
static bool is_whitespace_chr(uint32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
// Bytes of 0x80 and up belong to names, so UTF-8 identifiers pass through unchanged.
static bool is_head_of_identifier_chr(uint32_t c) { return is_letter_chr(c) || c == '_' || c >= 0x80; }
static bool is_tail_of_identifier_chr(uint32_t c) { return is_head_of_identifier_chr(c) || is_digit_chr(c); }

// Follows source byte c through UTF-8; false when it breaks it (a stray or missing continuation byte, a
// byte no UTF-8 text holds, an overlong form, a surrogate or a code point beyond U+10FFFF).
static bool utf8_accepts(qn_lexer_t *lex, byte c) {
    if (lex->utf8_due != 0) {
        if (c < lex->utf8_lo || c > lex->utf8_hi) {
            lex->utf8_due = 0;
            return false;
        }
        lex->utf8_due--;
        lex->utf8_lo = 0x80;
        lex->utf8_hi = 0xbf;
        return true;
    }
    if (c < 0x80) {
        return true;
    }
    lex->utf8_lo = 0x80;
    lex->utf8_hi = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) {
        lex->utf8_due = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
        lex->utf8_due = 2;
        lex->utf8_lo = c == 0xe0 ? 0xa0 : 0x80;
        lex->utf8_hi = c == 0xed ? 0x9f : 0xbf;
    } else if (c >= 0xf0 && c <= 0xf4) {
        lex->utf8_due = 3;
        lex->utf8_lo = c == 0xf0 ? 0x90 : 0x80;
        lex->utf8_hi = c == 0xf4 ? 0x8f : 0xbf;
    } else {
        return false;
    }
    return true;
}

// The next input character, from the injected text while any is pending, else from the reader.
// End of input is 0, so a NUL byte of the source is handed on as 0x01 with *is_nul set; a byte that
// breaks UTF-8 is handed on with *is_nul set too, and so is the end of a text whose last character
// is cut short (then as 0x01, the end itself following).
static uint32_t fetch_chr(qn_lexer_t *lex, bool *is_nul, bool *is_injected) {
    *is_nul = false;
    *is_injected = false;
    if (lex->inject_chrs_idx != 0) {
        size_t idx = lex->inject_chrs_idx;
        size_t len = lex->inject_chrs.len;
        byte c = (byte)lex->inject_chrs.buf[idx];
        // The last three bytes are the window saved when the injection began: real source characters.
        *is_injected = idx + 3 < len;
        if (idx + 1 >= len) {
            vstr_reset(&lex->inject_chrs);
            lex->inject_chrs_idx = 0;
        } else {
            lex->inject_chrs_idx = idx + 1;
        }
        return c;
    }
    qn_uint_t c = lex->reader.readbyte(lex->reader.data);
    if (c == QN_READER_EOF) {
        if (lex->utf8_due != 0) {
            lex->utf8_due = 0;
            *is_nul = true;
            return 0x01;
        }
        return 0;
    }
    if ((byte)c == 0) {
        *is_nul = true;
        return 0x01;
    }
    if (!utf8_accepts(lex, (byte)c)) {
        *is_nul = true;
    }
    return (byte)c;
}

static void next_char(qn_lexer_t *lex) {
    if ((lex->nul_window & 1) && !lex->nul_passed) {
        lex->nul_passed = true;
        lex->nul_line = lex->line;
        lex->nul_column = lex->column;
    }
    // Injected characters have no place in the source: the position stays on the next real character.
    if (!(lex->injected_window & 1)) {
        if (lex->chr0 == '\n') {
            lex->line += 1;
            lex->column = 1;
        } else if (lex->chr0 == '\t') {
            lex->column = ((lex->column + 7) & ~(size_t)7) + 1;
        } else {
            lex->column += 1;
        }
    }

    lex->chr0 = lex->chr1;
    lex->chr1 = (byte)lex->chr2;
    lex->nul_window >>= 1;
    lex->injected_window >>= 1;

    bool is_nul, is_injected;
    uint32_t c = fetch_chr(lex, &is_nul, &is_injected);
    // CR LF and a lone CR both become LF.
    if (lex->chr1 == '\r') {
        lex->chr1 = '\n';
        if (c == '\n') {
            c = fetch_chr(lex, &is_nul, &is_injected);
        }
    }
    // Every non-empty input ends with a newline.
    if (c == 0 && lex->chr1 != 0 && lex->chr1 != '\n') {
        c = '\n';
    }
    lex->chr2 = (byte)c;
    if (is_nul) {
        lex->nul_window |= WINDOW_NEW_BIT;
    }
    if (is_injected) {
        lex->injected_window |= WINDOW_NEW_BIT;
    }
}

// Skips blanks, comments and line continuations. Returns true when it stopped at a newline that
// ends a logical line (stop_at_newline set and no bracket open).
static bool skip_whitespace(qn_lexer_t *lex, bool stop_at_newline) {
    while (!is_end(lex)) {
        if (is_physical_newline(lex)) {
            if (stop_at_newline && lex->nested_bracket_level == 0) {
                return true;
            }
            next_char(lex);
        } else if (is_whitespace_chr(lex->chr0)) {
            next_char(lex);
        } else if (is_char(lex, '#')) {
            while (!is_end(lex) && !is_physical_newline(lex)) {
                next_char(lex);
            }
        } else if (is_char(lex, '\\') && lex->chr1 == '\n') {
            next_char(lex);
            next_char(lex);
        } else {
            break;
        }
    }
    return false;
}

// ---- String and bytes literals ----

static void set_error(qn_token_kind_t *error, qn_token_kind_t kind) {
    if (*error == QN_TOKEN_END) {
        *error = kind;
    }
}

// Literal text of a str.format format string has its braces doubled.
static void add_text_byte(vstr_t *vstr, byte c, bool double_braces) {
    vstr_add_byte(vstr, c);
    if (double_braces && (c == '{' || c == '}')) {
        vstr_add_byte(vstr, c);
    }
}

typedef struct _string_piece_t {
    byte quote;
    size_t n_closing;  // 1 or 3 quote characters close the piece
    bool is_raw;
    bool is_bytes;
    bool is_fstring;
    bool double_braces;  // a plain piece inside a format string
    qn_token_kind_t *error;
} string_piece_t;

// At the closing quote(s) of the piece; the characters are not consumed.
static bool at_piece_end(const qn_lexer_t *lex, const string_piece_t *piece) {
    return lex->chr0 == piece->quote
           && (piece->n_closing == 1 || (lex->chr1 == piece->quote && lex->chr2 == piece->quote));
}

static void store_escape_value(qn_lexer_t *lex, const string_piece_t *piece, uint32_t value) {
    if (piece->is_bytes) {
        if (value > 0xff) {
            set_error(piece->error, QN_TOKEN_INVALID);
        } else {
            vstr_add_byte(&lex->vstr, (byte)value);
        }
    } else if (value >= 0x110000) {
        set_error(piece->error, QN_TOKEN_INVALID);
    } else if (value < 0x80) {
        // An escaped brace is literal text, also in an f-string piece.
        add_text_byte(&lex->vstr, (byte)value, piece->double_braces || piece->is_fstring);
    } else {
        vstr_add_char(&lex->vstr, value);
    }
}

// chr0 is a backslash inside a piece.
static void parse_escape(qn_lexer_t *lex, const string_piece_t *piece) {
    next_char(lex);
    uint32_t c = lex->chr0;
    if (is_end(lex)) {
        vstr_add_byte(&lex->vstr, '\\');
        return;
    }
    if (piece->is_fstring && c == '{') {
        // Not an escape: the brace still opens a field.
        vstr_add_byte(&lex->vstr, '\\');
        return;
    }
    if (piece->is_raw) {
        vstr_add_byte(&lex->vstr, '\\');
        add_text_byte(&lex->vstr, (byte)c, piece->double_braces);
        next_char(lex);
        return;
    }
    switch (c) {
        case '\n':  // continuation inside the literal
            next_char(lex);
            return;
        case '\\':
        case '\'':
        case '"':
            vstr_add_byte(&lex->vstr, (byte)c);
            next_char(lex);
            return;
        case 'a': c = 0x07; break;
        case 'b': c = 0x08; break;
        case 'f': c = 0x0c; break;
        case 'n': c = 0x0a; break;
        case 'r': c = 0x0d; break;
        case 't': c = 0x09; break;
        case 'v': c = 0x0b; break;
        case 'N':
            // In bytes \N is no escape and stays as written.
            if (!piece->is_bytes) {
                qn_raise_NotImplementedError(QN_ERROR_TEXT("unicode name escapes"));
            }
            vstr_add_byte(&lex->vstr, '\\');
            vstr_add_byte(&lex->vstr, 'N');
            next_char(lex);
            return;
        default: {
            size_t num_digits = 0;
            if (c == 'x') {
                num_digits = 2;
            } else if (c == 'u' && !piece->is_bytes) {
                num_digits = 4;
            } else if (c == 'U' && !piece->is_bytes) {
                num_digits = 8;
            }
            if (num_digits != 0) {
                next_char(lex);
                uint32_t value = 0;
                for (size_t i = 0; i < num_digits; i++) {
                    // The offending character is left to the piece loop, so a quote still closes it.
                    if (!is_hex_digit_chr(lex->chr0)) {
                        set_error(piece->error, QN_TOKEN_INVALID);
                        return;
                    }
                    value = value * 16 + hex_digit_value(lex->chr0);
                    next_char(lex);
                }
                store_escape_value(lex, piece, value);
                return;
            }
            if (c >= '0' && c <= '7') {
                uint32_t value = 0;
                for (size_t i = 0; i < 3 && lex->chr0 >= '0' && lex->chr0 <= '7'; i++) {
                    value = value * 8 + (lex->chr0 - '0');
                    next_char(lex);
                }
                store_escape_value(lex, piece, value);
                return;
            }
            // Not an escape: both characters stay.
            vstr_add_byte(&lex->vstr, '\\');
            add_text_byte(&lex->vstr, (byte)c, piece->double_braces);
            next_char(lex);
            return;
        }
    }
    vstr_add_byte(&lex->vstr, (byte)c);
    next_char(lex);
}

// Copies a string literal inside an f-string expression, so its quotes, colons and braces do not
// end the field. Stops early (leaving the character) where the enclosing piece ends.
static void copy_nested_string(qn_lexer_t *lex, const string_piece_t *piece) {
    vstr_t *args = &lex->fstring_args;
    byte q = (byte)lex->chr0;
    size_t n = (lex->chr1 == q && lex->chr2 == q) ? 3 : 1;
    for (size_t i = 0; i < n; i++) {
        vstr_add_byte(args, q);
        next_char(lex);
    }
    size_t count = 0;
    for (;;) {
        if (is_end(lex) || (is_physical_newline(lex) && piece->n_closing == 1) || at_piece_end(lex, piece)) {
            return;
        }
        byte c = (byte)lex->chr0;
        vstr_add_byte(args, c);
        next_char(lex);
        if (c == q) {
            if (++count == n) {
                return;
            }
            continue;
        }
        count = 0;
        if (c == '\\' && !is_end(lex) && !(is_physical_newline(lex) && piece->n_closing == 1)
            && !at_piece_end(lex, piece)) {
            vstr_add_byte(args, (byte)lex->chr0);
            next_char(lex);
        }
    }
}

static bool is_blank_text(const char *s, size_t len) {
    for (size_t i = 0; i < len; i++) {
        if (!is_whitespace_chr((byte)s[i])) {
            return false;
        }
    }
    return true;
}

// chr0 is '{' inside an f-string piece: either "{{" or a replacement field. The expression goes to
// fstring_args as "(expr),"; the format string gets "{" and the rest of the field is read as text.
static void parse_fstring_field(qn_lexer_t *lex, const string_piece_t *piece) {
    if (lex->chr1 == '{') {
        vstr_add_byte(&lex->vstr, '{');
        vstr_add_byte(&lex->vstr, '{');
        next_char(lex);
        next_char(lex);
        return;
    }
    next_char(lex);
    vstr_t *args = &lex->fstring_args;
    vstr_add_byte(args, '(');
    size_t expr_start = args->len;
    qn_int_t depth = 0;
    for (;;) {
        if (is_end(lex) || (is_physical_newline(lex) && piece->n_closing == 1)) {
            return;  // the piece loop reports the unterminated literal
        }
        if (at_piece_end(lex, piece)) {
            set_error(piece->error, QN_TOKEN_MALFORMED_FSTRING);
            return;
        }
        uint32_t c = lex->chr0;
        if (depth == 0 && (c == ':' || c == '}')) {
            break;
        }
        if (depth == 0 && c == '!' && (lex->chr1 == 'r' || lex->chr1 == 's')
            && (lex->chr2 == ':' || lex->chr2 == '}')) {
            break;
        }
        if (c == '#') {
            // A comment would swallow the rest of the injected call.
            set_error(piece->error, QN_TOKEN_MALFORMED_FSTRING);
            return;
        }
        if (is_quote_chr(c)) {
            copy_nested_string(lex, piece);
            continue;
        }
        if (c == '[' || c == '{') {
            depth += 1;
        } else if (c == ']' || c == '}') {
            depth -= 1;
        }
        vstr_add_byte(args, (byte)c);
        next_char(lex);
    }

    // "{expr=}": the expression text itself, up to and including "=" and any blanks after it,
    // becomes literal text before the field.
    size_t expr_len = args->len - expr_start;
    size_t end = expr_len;
    while (end > 0 && is_whitespace_chr((byte)args->buf[expr_start + end - 1])) {
        end -= 1;
    }
    if (end > 0 && args->buf[expr_start + end - 1] == '=') {
        for (size_t i = 0; i < expr_len; i++) {
            add_text_byte(&lex->vstr, (byte)args->buf[expr_start + i], true);
        }
        args->len = expr_start + end - 1;
    }
    if (is_blank_text(args->buf + expr_start, args->len - expr_start)) {
        set_error(piece->error, QN_TOKEN_MALFORMED_FSTRING);
    }
    vstr_add_byte(args, ')');
    vstr_add_byte(args, ',');
    vstr_add_byte(&lex->vstr, '{');
}

// One quoted piece; chr0 is the opening quote.
static void parse_string_piece(qn_lexer_t *lex, string_piece_t *piece) {
    piece->quote = (byte)lex->chr0;
    next_char(lex);
    piece->n_closing = 1;
    if (lex->chr0 == piece->quote && lex->chr1 == piece->quote) {
        next_char(lex);
        next_char(lex);
        piece->n_closing = 3;
    }
    size_t n_quotes = 0;
    while (!is_end(lex)) {
        if (lex->chr0 == piece->quote) {
            vstr_add_byte(&lex->vstr, piece->quote);
            next_char(lex);
            if (++n_quotes == piece->n_closing) {
                vstr_cut_tail_bytes(&lex->vstr, n_quotes);
                return;
            }
            continue;
        }
        n_quotes = 0;
        if (piece->n_closing == 1 && is_physical_newline(lex)) {
            break;
        }
        if (piece->is_fstring && is_char(lex, '{')) {
            parse_fstring_field(lex, piece);
        } else if (is_char(lex, '\\')) {
            parse_escape(lex, piece);
        } else {
            add_text_byte(&lex->vstr, (byte)lex->chr0, piece->double_braces);
            next_char(lex);
        }
    }
    *piece->error = QN_TOKEN_LONELY_STRING_OPEN;
}

// A quote, or a lower-case prefix b f r u, br rb fr rf, then a quote.
static bool is_string_or_bytes_start(const qn_lexer_t *lex) {
    uint32_t c0 = lex->chr0, c1 = lex->chr1, c2 = lex->chr2;
    if (is_quote_chr(c0)) {
        return true;
    }
    if (is_quote_chr(c1)) {
        return c0 == 'b' || c0 == 'f' || c0 == 'r' || c0 == 'u';
    }
    if (is_quote_chr(c2)) {
        return (c0 == 'b' && c1 == 'r') || (c0 == 'r' && (c1 == 'b' || c1 == 'f')) || (c0 == 'f' && c1 == 'r');
    }
    return false;
}

// Moves fstring_args (a complete ".format(...)") into the input right after the literal.
static void inject_fstring_args(qn_lexer_t *lex) {
    vstr_t *args = &lex->fstring_args;
    vstr_t *inj = &lex->inject_chrs;
    vstr_add_byte(args, ')');
    size_t pos;
    if (lex->inject_chrs_idx == 0) {
        // The window goes after the injected text, to be read again when it is used up.
        vstr_reset(inj);
        vstr_add_byte(inj, (byte)lex->chr0);
        vstr_add_byte(inj, lex->chr1);
        vstr_add_byte(inj, lex->chr2);
        pos = 0;
    } else {
        // An f-string inside injected text: its window is the three bytes just read; read them again.
        pos = lex->inject_chrs_idx - 3;
    }
    size_t n = args->len;
    size_t old_len = inj->len;
    vstr_add_len(inj, n);
    memmove(inj->buf + pos + n, inj->buf + pos, old_len - pos);
    memcpy(inj->buf + pos, args->buf, n);
    vstr_reset(args);
    lex->chr0 = (byte)inj->buf[pos];
    lex->chr1 = (byte)inj->buf[pos + 1];
    lex->chr2 = (byte)inj->buf[pos + 2];
    lex->inject_chrs_idx = pos + 3;  // the injected text is longer than three bytes
    lex->injected_window = 7;
}

// Doubles every brace of vstr, working from the end so each byte moves once.
static void double_braces_in_place(vstr_t *vstr) {
    size_t len = vstr->len;
    size_t n_braces = 0;
    for (size_t i = 0; i < len; i++) {
        n_braces += vstr->buf[i] == '{' || vstr->buf[i] == '}';
    }
    if (n_braces == 0) {
        return;
    }
    vstr_add_len(vstr, n_braces);
    char *buf = vstr->buf;
    size_t dst = len + n_braces;
    for (size_t src = len; src > 0; src--) {
        char c = buf[src - 1];
        buf[--dst] = c;
        if (c == '{' || c == '}') {
            buf[--dst] = c;
        }
    }
}

static void parse_string_literal(qn_lexer_t *lex) {
    qn_token_kind_t literal_kind = QN_TOKEN_STRING;
    qn_token_kind_t error = QN_TOKEN_END;  // END: no error
    bool kind_set = false;
    bool is_format_string = false;  // an f-string piece was seen: vstr is a format string
    for (;;) {
        string_piece_t piece = {};
        piece.error = &error;
        size_t n_prefix = 0;
        if (!is_quote_chr(lex->chr0)) {
            n_prefix = is_quote_chr(lex->chr1) ? 1 : 2;
            for (size_t i = 0; i < n_prefix; i++) {
                uint32_t c = i == 0 ? lex->chr0 : lex->chr1;
                piece.is_bytes |= c == 'b';
                piece.is_raw |= c == 'r';
                piece.is_fstring |= c == 'f';
            }
        }
        qn_token_kind_t piece_kind = piece.is_bytes ? QN_TOKEN_BYTES : QN_TOKEN_STRING;
        if (kind_set && piece_kind != literal_kind) {
            break;  // bytes next to a string: the piece starts the next token
        }
        literal_kind = piece_kind;
        kind_set = true;
        for (size_t i = 0; i < n_prefix; i++) {
            next_char(lex);
        }
        if (piece.is_fstring && !is_format_string) {
            // Text of the plain pieces before it becomes literal text of the format string.
            is_format_string = true;
            double_braces_in_place(&lex->vstr);
            if (lex->fstring_args.len == 0) {
                vstr_add_str(&lex->fstring_args, ".format(");
            }
        }
        piece.double_braces = is_format_string && !piece.is_fstring;
        parse_string_piece(lex, &piece);
        if (error == QN_TOKEN_LONELY_STRING_OPEN) {
            break;
        }
        skip_whitespace(lex, true);
        if (!is_string_or_bytes_start(lex)) {
            break;
        }
    }
    if (error != QN_TOKEN_END) {
        lex->tok_kind = error;
        vstr_reset(&lex->fstring_args);
        return;
    }
    lex->tok_kind = literal_kind;
    if (lex->fstring_args.len == 0) {
        return;
    }
    if (lex->nul_window != 0 && !lex->nul_passed) {
        // Injecting would save the window and lose the mark of its NUL stand-in: report it now.
        lex->nul_passed = true;
        lex->nul_line = lex->line;
        lex->nul_column = lex->column;
    }
    if (lex->nul_passed) {
        vstr_reset(&lex->fstring_args);  // the token is rejected: no call to inject
    } else {
        inject_fstring_args(lex);
    }
}

// ---- Names, numbers, operators ----

// Sorted byte-wise: the search stops at the first keyword the name sorts before.
static const char *const tok_kw[] = {
    "False", "None", "True", "__debug__", "and", "as", "assert", "async", "await", "break", "class",
    "continue", "def", "del", "elif", "else", "except", "finally", "for", "from", "global", "if",
    "import", "in", "is", "lambda", "nonlocal", "not", "or", "pass", "raise", "return", "try", "while",
    "with", "yield",
};
static_assert(QN_ARRAY_SIZE(tok_kw) == QN_TOKEN_KW_YIELD - QN_TOKEN_KW_FALSE + 1, "keyword table");

static int compare_name(const char *name, size_t len, const char *kw) {
    size_t kw_len = strlen(kw);
    int cmp = memcmp(name, kw, len < kw_len ? len : kw_len);
    if (cmp != 0) {
        return cmp;
    }
    return len < kw_len ? -1 : (len > kw_len ? 1 : 0);
}

static void parse_name(qn_lexer_t *lex) {
    lex->tok_kind = QN_TOKEN_NAME;
    do {
        vstr_add_byte(&lex->vstr, (byte)lex->chr0);
        next_char(lex);
    } while (is_tail_of_identifier_chr(lex->chr0));
    for (size_t i = 0; i < QN_ARRAY_SIZE(tok_kw); i++) {
        int cmp = compare_name(lex->vstr.buf, lex->vstr.len, tok_kw[i]);
        if (cmp == 0) {
            qn_token_kind_t kind = (qn_token_kind_t)(QN_TOKEN_KW_FALSE + i);
            if (kind == QN_TOKEN_KW___DEBUG__) {
                kind = QN_STATE_VM(qn_optimise_value) == 0 ? QN_TOKEN_KW_TRUE : QN_TOKEN_KW_FALSE;
            }
            lex->tok_kind = kind;
            return;
        }
        if (cmp < 0) {
            return;
        }
    }
}

// Letters are swallowed into the number; the parser's conversion rejects what is no valid literal.
static void parse_number(qn_lexer_t *lex) {
    bool forced_integer = false;
    if (is_char(lex, '.')) {
        lex->tok_kind = QN_TOKEN_FLOAT_OR_IMAG;
    } else {
        lex->tok_kind = QN_TOKEN_INTEGER;
        uint32_t c1 = lex->chr1 | 0x20;
        forced_integer = is_char(lex, '0') && (c1 == 'b' || c1 == 'o' || c1 == 'x');
    }
    vstr_add_byte(&lex->vstr, (byte)lex->chr0);
    next_char(lex);
    while (!is_end(lex)) {
        if (!forced_integer && is_char_or(lex, 'e', 'E')) {
            lex->tok_kind = QN_TOKEN_FLOAT_OR_IMAG;
            vstr_add_byte(&lex->vstr, 'e');
            next_char(lex);
            if (is_char_or(lex, '+', '-')) {
                vstr_add_byte(&lex->vstr, (byte)lex->chr0);
                next_char(lex);
            }
        } else if (is_letter_chr(lex->chr0) || is_digit_chr(lex->chr0) || is_char(lex, '.')) {
            if (is_char(lex, '.') || is_char_or(lex, 'j', 'J')) {
                lex->tok_kind = QN_TOKEN_FLOAT_OR_IMAG;
            }
            vstr_add_byte(&lex->vstr, (byte)lex->chr0);
            next_char(lex);
        } else if (is_char(lex, '_')) {
            next_char(lex);
        } else {
            break;
        }
    }
}

// Operators and delimiters, longest match first. Each entry is a first character followed by pairs:
// 'e' c: the token may be extended by c and then ends; 'c' c: it may be extended by c and then the
// pairs after it extend the longer token (an unmatched 'c' pair ends the token).
static const char tok_enc[] =
    "()[]{},;~"
    ":e="
    "<e=c<e="
    ">e=c>e="
    "*e=c*e="
    "+e="
    "-e=e>"
    "&e="
    "|e="
    "/e=c/e="
    "%e="
    "^e="
    "@e="
    "=e="
    "!e=";

// One kind per first character and per pair, in the order of tok_enc.
static const uint8_t tok_enc_kind[] = {
    QN_TOKEN_DEL_PAREN_OPEN, QN_TOKEN_DEL_PAREN_CLOSE, QN_TOKEN_DEL_BRACKET_OPEN, QN_TOKEN_DEL_BRACKET_CLOSE,
    QN_TOKEN_DEL_BRACE_OPEN, QN_TOKEN_DEL_BRACE_CLOSE, QN_TOKEN_DEL_COMMA, QN_TOKEN_DEL_SEMICOLON,
    QN_TOKEN_OP_TILDE,
    QN_TOKEN_DEL_COLON, QN_TOKEN_OP_ASSIGN,
    QN_TOKEN_OP_LESS, QN_TOKEN_OP_LESS_EQUAL, QN_TOKEN_OP_DBL_LESS, QN_TOKEN_DEL_DBL_LESS_EQUAL,
    QN_TOKEN_OP_MORE, QN_TOKEN_OP_MORE_EQUAL, QN_TOKEN_OP_DBL_MORE, QN_TOKEN_DEL_DBL_MORE_EQUAL,
    QN_TOKEN_OP_STAR, QN_TOKEN_DEL_STAR_EQUAL, QN_TOKEN_OP_DBL_STAR, QN_TOKEN_DEL_DBL_STAR_EQUAL,
    QN_TOKEN_OP_PLUS, QN_TOKEN_DEL_PLUS_EQUAL,
    QN_TOKEN_OP_MINUS, QN_TOKEN_DEL_MINUS_EQUAL, QN_TOKEN_DEL_MINUS_MORE,
    QN_TOKEN_OP_AMPERSAND, QN_TOKEN_DEL_AMPERSAND_EQUAL,
    QN_TOKEN_OP_PIPE, QN_TOKEN_DEL_PIPE_EQUAL,
    QN_TOKEN_OP_SLASH, QN_TOKEN_DEL_SLASH_EQUAL, QN_TOKEN_OP_DBL_SLASH, QN_TOKEN_DEL_DBL_SLASH_EQUAL,
    QN_TOKEN_OP_PERCENT, QN_TOKEN_DEL_PERCENT_EQUAL,
    QN_TOKEN_OP_CARET, QN_TOKEN_DEL_CARET_EQUAL,
    QN_TOKEN_OP_AT, QN_TOKEN_DEL_AT_EQUAL,
    QN_TOKEN_DEL_EQUAL, QN_TOKEN_OP_DBL_EQUAL,
    QN_TOKEN_INVALID, QN_TOKEN_OP_NOT_EQUAL,
};

static bool is_pair_code(char c) { return c == 'e' || c == 'c'; }

static void parse_operator(qn_lexer_t *lex) {
    if (is_char(lex, '.')) {
        if (lex->chr1 == '.' && lex->chr2 == '.') {
            next_char(lex);
            next_char(lex);
            next_char(lex);
            lex->tok_kind = QN_TOKEN_ELLIPSIS;
        } else {
            next_char(lex);
            lex->tok_kind = QN_TOKEN_DEL_PERIOD;
        }
        return;
    }
    const char *t = tok_enc;
    size_t k = 0;
    while (*t != 0 && (byte)*t != lex->chr0) {
        t += 1;
        while (is_pair_code(*t)) {
            t += 2;
            k += 1;
        }
        k += 1;
    }
    // A character that starts no token is consumed as INVALID.
    next_char(lex);
    if (*t == 0) {
        lex->tok_kind = QN_TOKEN_INVALID;
        return;
    }
    qn_token_kind_t kind = (qn_token_kind_t)tok_enc_kind[k];
    t += 1;
    while (is_pair_code(*t)) {
        k += 1;
        if ((byte)t[1] == lex->chr0) {
            kind = (qn_token_kind_t)tok_enc_kind[k];
            next_char(lex);
            if (*t == 'e') {
                break;
            }
        } else if (*t == 'c') {
            break;
        }
        t += 2;
    }
    lex->tok_kind = kind;
    if (kind == QN_TOKEN_DEL_PAREN_OPEN || kind == QN_TOKEN_DEL_BRACKET_OPEN || kind == QN_TOKEN_DEL_BRACE_OPEN) {
        lex->nested_bracket_level += 1;
    } else if (kind == QN_TOKEN_DEL_PAREN_CLOSE || kind == QN_TOKEN_DEL_BRACKET_CLOSE
               || kind == QN_TOKEN_DEL_BRACE_CLOSE) {
        lex->nested_bracket_level -= 1;
    }
}

// ---- Tokens ----

// At the first character of a logical line: sets the pending INDENT/DEDENT tokens.
static void handle_indentation(qn_lexer_t *lex) {
    size_t num_spaces = is_end(lex) ? 0 : lex->column - 1;
    size_t top = lex->indent_level[lex->num_indent_level - 1];
    if (num_spaces == top) {
        return;
    }
    if (num_spaces > top) {
        if (num_spaces > INDENT_MAX) {
            lex->tok_kind = QN_TOKEN_INVALID;
            lex->tok_line = lex->line;
            lex->tok_column = lex->column;
            return;
        }
        if (lex->num_indent_level >= lex->alloc_indent_level) {
            lex->indent_level = m_renew(uint16_t, lex->indent_level, lex->alloc_indent_level,
                                        lex->alloc_indent_level + INDENT_LEVEL_ALLOC_INC);
            lex->alloc_indent_level += INDENT_LEVEL_ALLOC_INC;
        }
        lex->indent_level[lex->num_indent_level++] = (uint16_t)num_spaces;
        lex->emit_dent += 1;
        return;
    }
    while (num_spaces < lex->indent_level[lex->num_indent_level - 1]) {
        lex->num_indent_level -= 1;
        lex->emit_dent -= 1;
    }
    if (num_spaces != lex->indent_level[lex->num_indent_level - 1]) {
        // Reported at the line that is out of step, not at the end of the line before it.
        lex->tok_kind = QN_TOKEN_DEDENT_MISMATCH;
        lex->tok_line = lex->line;
        lex->tok_column = lex->column;
    }
}

static void next_token(qn_lexer_t *lex) {
    vstr_reset(&lex->vstr);
    lex->nul_passed = false;
    bool had_physical_newline = skip_whitespace(lex, true);
    lex->tok_line = lex->line;
    lex->tok_column = lex->column;

    if (lex->emit_dent < 0) {
        lex->tok_kind = QN_TOKEN_DEDENT;
        lex->emit_dent += 1;
    } else if (lex->emit_dent > 0) {
        lex->tok_kind = QN_TOKEN_INDENT;
        lex->emit_dent -= 1;
    } else if (had_physical_newline) {
        // Blank lines and comment lines vanish into this NEWLINE.
        skip_whitespace(lex, false);
        lex->tok_kind = QN_TOKEN_NEWLINE;
        handle_indentation(lex);
    } else if (is_end(lex)) {
        lex->tok_kind = QN_TOKEN_END;
    } else if (is_string_or_bytes_start(lex)) {
        parse_string_literal(lex);
    } else if (is_head_of_identifier_chr(lex->chr0)) {
        parse_name(lex);
    } else if (is_digit_chr(lex->chr0) || (is_char(lex, '.') && is_digit_chr(lex->chr1))) {
        parse_number(lex);
    } else {
        parse_operator(lex);
    }
}

// Source text may not hold NUL bytes or break UTF-8: the token that passed such a byte is invalid, placed at
// that byte.
static void reject_nul(qn_lexer_t *lex) {
    if (lex->nul_passed) {
        lex->nul_passed = false;
        lex->tok_kind = QN_TOKEN_INVALID;
        lex->tok_line = lex->nul_line;
        lex->tok_column = lex->nul_column;
    }
}

void qn_lexer_to_next(qn_lexer_t *lex) {
    next_token(lex);
    reject_nul(lex);
}

// ---- Life cycle ----

static void release_vstr(vstr_t *vstr) {
    if (vstr->buf != NULL) {
        vstr_clear(vstr);
    }
}

void qn_lexer_free(qn_lexer_t *lex) {
    if (lex == NULL) {
        return;
    }
    if (lex->reader.close != NULL) {
        lex->reader.close(lex->reader.data);
    }
    release_vstr(&lex->vstr);
    release_vstr(&lex->inject_chrs);
    release_vstr(&lex->fstring_args);
    if (lex->indent_level != NULL) {
        m_del(uint16_t, lex->indent_level, lex->alloc_indent_level);
    }
    m_del_obj(qn_lexer_t, lex);
}

qn_lexer_t *qn_lexer_new(qstr src_name, qn_reader_t reader) {
    // Any exception here (no memory, a \N escape in the first token) must still close the reader.
    qn_lexer_t *volatile lex_guard = NULL;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qn_lexer_t *lex = m_new0(qn_lexer_t, 1);
        lex->source_name = src_name;
        lex->reader = reader;
        lex_guard = lex;
        lex->line = 1;
        lex->column = (size_t)-2;  // three reads bring the first byte to column 1
        lex->indent_level = m_new(uint16_t, INDENT_LEVEL_ALLOC_INIT);
        lex->alloc_indent_level = INDENT_LEVEL_ALLOC_INIT;
        lex->num_indent_level = 1;
        lex->indent_level[0] = 0;
        vstr_init(&lex->vstr, VSTR_ALLOC_INIT);
        vstr_init(&lex->inject_chrs, 0);
        vstr_init(&lex->fstring_args, 0);
        next_char(lex);
        next_char(lex);
        next_char(lex);
        // A UTF-8 byte-order mark opening the text is no part of it.
        if (lex->chr0 == 0xef && lex->chr1 == 0xbb && lex->chr2 == 0xbf) {
            next_char(lex);
            next_char(lex);
            next_char(lex);
            lex->column = 1;
        }
        next_token(lex);
        // An indented first line: the parser rejects the INDENT as unexpected.
        if (lex->tok_column != 1 && lex->tok_kind != QN_TOKEN_NEWLINE) {
            lex->tok_kind = QN_TOKEN_INDENT;
        }
        reject_nul(lex);
        nlr_pop();
        return lex;
    }
    if (lex_guard != NULL) {
        qn_lexer_free(lex_guard);
    } else {
        reader.close(reader.data);
    }
    nlr_jump(nlr.ret_val);
}

qn_lexer_t *qn_lexer_new_from_str_len(qstr src_name, const char *str, size_t len, size_t free_len) {
    qn_reader_t reader;
    qn_reader_new_mem(&reader, (const byte *)str, len, free_len);
    return qn_lexer_new(src_name, reader);
}

qn_lexer_t *qn_lexer_new_from_file(qstr filename) {
    qn_reader_t reader;
    qn_reader_new_file(&reader, filename);
    return qn_lexer_new(filename, reader);
}
