// A fresh interpreter heap for lexer tests, and helpers that lex a source text into a token dump
// and catch what the lexer raises. Relies on the collector, nlr and the exception objects.
#pragma once
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "py/gc.h"
#include "py/lexer.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/qnstate.h"
#include "py/qstr.h"
#include "py/stackctrl.h"
#include "token_dump.h"

extern "C" void *__libc_stack_end;

class LexerTest : public ::testing::Test {
protected:
    // Large enough for the long-line and deep-nesting cases; the board's first area is smaller.
    alignas(16) static inline byte heap_buf[512 * 1024];

    void SetUp() override {
        memset(&qn_state_ctx, 0, sizeof(qn_state_ctx));
        qn_stack_set_top(__libc_stack_end);
        qn_stack_set_limit(KORVY_STACK_SIZE);
        gc_init(heap_buf, heap_buf + sizeof(heap_buf));
        qstr_init();
    }

    void TearDown() override {
        if (qn_state_ctx.mem.gc_last_free_area != nullptr) {
            gc_deinit();
        }
    }

public:
    // Runs f; returns what it raised, or the null word.
    template <typename F>
    static qn_obj_t catch_raise(F f) {
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            f();
            nlr_pop();
            return QN_NULL_OBJ;
        }
        return (qn_obj_t)nlr.ret_val;
    }

    static std::string exc_message(qn_obj_t exc) {
        qn_obj_exception_t *e = qn_obj_exception_get_native(exc);
        if (e->args == nullptr || e->args->len == 0) {
            return "";
        }
        return qn_obj_str_get_str(e->args->items[0]);
    }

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
