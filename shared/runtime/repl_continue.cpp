// Whether a statement typed at the prompt needs another line: quote and bracket tracking and the
// compound-statement keywords. Pure text scanning; relies on nothing else.
#include <string.h>
#include "shared/runtime/pyexec.h"

// Decides from the whole text collected so far whether the prompt must read another line. One pass
// tracks the open quote and the bracket depths; an open triple quote or bracket, a final backslash
// and an unfinished compound statement are then tested in that order. No state survives a call, so
// the caller passes the full statement again after each added line.
static bool is_word_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The text opens with one of the compound-statement keywords as a whole word, or with a decorator.
static bool starts_compound_statement(const char *input) {
    static const char *const keywords[] = {"if", "while", "for", "try", "with", "def", "class", "async"};
    if (input[0] == '@') {
        return true;
    }
    for (const char *kw : keywords) {
        size_t n = strlen(kw);
        // A match proves input has at least n bytes, so input[n] is at worst the terminator. The
        // word test accepts "if(" but rejects "iffy".
        if (strncmp(input, kw, n) == 0 && !is_word_byte(input[n])) {
            return true;
        }
    }
    return false;
}

bool qn_repl_continue_with_input(const char *input) {
    // Guarantees at least one byte, which the read of i[-1] after the loop needs.
    if (input[0] == '\0') {
        return false;
    }
    enum { Q_NONE, Q_1_SINGLE, Q_1_DOUBLE, Q_3_SINGLE, Q_3_DOUBLE } in_quote = Q_NONE;
    int n_paren = 0, n_brack = 0, n_brace = 0;
    const char *i = input;
    for (; *i != '\0'; i++) {
        char c = *i;
        if (c == '\'' || c == '"') {
            bool triple = i[1] == c && i[2] == c;
            bool single = c == '\'';
            if (in_quote == Q_NONE) {
                in_quote = triple ? (single ? Q_3_SINGLE : Q_3_DOUBLE) : (single ? Q_1_SINGLE : Q_1_DOUBLE);
                // Skips two quotes; the loop's own step passes the third.
                i += triple ? 2 : 0;
            } else if (triple && in_quote == (single ? Q_3_SINGLE : Q_3_DOUBLE)) {
                in_quote = Q_NONE;
                i += 2;
            } else if (!triple && in_quote == (single ? Q_1_SINGLE : Q_1_DOUBLE)) {
                in_quote = Q_NONE;
            }
        } else if (c == '\\' && (i[1] == '\'' || i[1] == '"' || i[1] == '\\')) {
            if (in_quote != Q_NONE) {
                i++;
            }
        } else if (in_quote == Q_NONE) {
            switch (c) {
                case '(': n_paren++; break;
                case ')': n_paren--; break;
                case '[': n_brack++; break;
                case ']': n_brack--; break;
                case '{': n_brace++; break;
                case '}': n_brace--; break;
                default: break;
            }
        }
    }
    if (in_quote == Q_3_SINGLE || in_quote == Q_3_DOUBLE) {
        return true;
    }
    // A surplus closer gives a negative count and asks for nothing more: ")" leaves n_paren at -1.
    if (in_quote == Q_NONE && (n_paren > 0 || n_brack > 0 || n_brace > 0)) {
        return true;
    }
    char last = i[-1];
    if (last == '\\') {
        return true;
    }
    // The prompt adds '\n' before each continuation line, so an empty one leaves it last: "if x:"
    // asks for more, "if x:\n" does not.
    return starts_compound_statement(input) && last != '\n';
}
