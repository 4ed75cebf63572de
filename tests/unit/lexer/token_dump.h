// Token dumps for lexer tests and tools: one line per token, "KIND line:column text".
// Relies on py/lexer.h.
#pragma once
#include <string>
#include "py/lexer.h"

// The kind's name without the QN_TOKEN_ prefix ("NAME", "KW_IF", "DEL_PAREN_OPEN").
const char *token_kind_name(qn_token_kind_t kind);

// The current token: kind, position, and the text (when there is any) with control and
// non-ASCII bytes written as \xNN.
std::string token_line(const qn_lexer_t *lex);

// Appends the lines of the current and following tokens up to and including END (at most
// max_tokens lines) to out. Does not free lex. No string of its own is alive while the lexer runs,
// so an exception from the lexer (a non-local jump) leaks nothing.
void token_dump_lexer(qn_lexer_t *lex, std::string &out, size_t max_tokens = 10000);
