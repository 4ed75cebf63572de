// A fresh interpreter heap for lexer tests, and helpers that lex a source text into a token dump
// and catch what the lexer raises. Relies on the collector, nlr and the exception objects.
#pragma once
#include <string.h>
#include <string>
#include "py/lexer.h"
#include "py/misc.h"
#include "py/qstr.h"
#include "support/interp_fixture.h"
#include "token_dump.h"

// Large enough for the long-line and deep-nesting cases; the board's first area is smaller.
class LexerTest : public InterpreterTest<512 * 1024, TestInit::qstr_only> {
public:
    // The token dump of src. The text is copied into a block of exactly its size, so the sanitizer
    // sees any read past its end. An exception ends the dump with "raised <message>".
    static std::string dump(const std::string &src, size_t max_tokens = 10000) {
        char *copy = new char[src.size() + 1];
        memcpy(copy, src.data(), src.size());
        std::string out;
        qn_lexer_t *volatile lex = nullptr;
        qn_obj_t exc = catch_raise([&] {
            lex = qn_lexer_new_from_str_len(0, copy, src.size(), 0);
            token_dump_lexer(lex, out, max_tokens);
        });
        if (exc != QN_NULL_OBJ) {
            out += "raised " + exc_message(exc) + "\n";
        }
        qn_lexer_free(lex);
        delete[] copy;
        return out;
    }

    // The kinds and positions of the error tokens only (every other token is left out).
    static std::string errors(const std::string &src) {
        std::string all = dump(src), out;
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find('\n', start);
            std::string line = all.substr(start, end - start);
            static const char *const error_kinds[] = {"INVALID ", "DEDENT_MISMATCH ", "LONELY_STRING_OPEN ",
                                                      "MALFORMED_FSTRING ", "raised "};
            for (const char *k : error_kinds) {
                if (line.rfind("raised ", 0) == 0) {
                    out += line + "\n";
                    break;
                }
                if (line.rfind(k, 0) == 0) {
                    out += line.substr(0, line.find(' ', strlen(k))) + "\n";
                }
            }
            start = end + 1;
        }
        return out;
    }
};
