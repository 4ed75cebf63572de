// Test support: an interpreter, a reader of Python literals (a case is written once as Python text) and a
// runner asking /usr/bin/python3 for the reference results. Relies on the shared interpreter fixture.
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include "py/objbytearray.h"
#include "py/objcomplex.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "support/interp_fixture.h"

using StrTypesTest = InterpreterTest<1 << 20>;

inline qn_obj_t I(qn_int_t v) { return QN_OBJ_NEW_SMALL_INT(v); }
inline qn_obj_t F(float f) { return qn_obj_new_float(f); }
// A heap str (never interned) and a bytes object. Helpers that may raise take C strings: a raise skips
// the destructors of C++ temporaries.
inline qn_obj_t S(const char *s, size_t n) { return qn_obj_new_str_copy(&qn_type_str, (const byte *)s, n); }
inline qn_obj_t S(const char *s) { return S(s, strlen(s)); }
inline qn_obj_t B(const char *s, size_t n) { return qn_obj_new_bytes((const byte *)s, n); }
inline qn_obj_t B(const char *s) { return B(s, strlen(s)); }
inline std::string repr(qn_obj_t o) { return text_of(o, PRINT_REPR); }
inline std::string str(qn_obj_t o) { return text_of(o, PRINT_STR); }

// ---- Python literals: ints, floats, 'str', b'bytes', None, True, False, (tuples), [lists], name=value ----

struct literal_reader {
    const char *p;

    void skip() {
        while (*p == ' ') {
            p++;
        }
    }
    std::string quoted() {
        char q = *p++;
        std::string out;
        while (*p != q) {
            if (*p == 0) {
                throw std::runtime_error("unterminated literal");
            }
            if (*p != '\\') {
                out += *p++;
                continue;
            }
            p++;
            char c = *p++;
            switch (c) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'v': out += '\v'; break;
                case 'f': out += '\f'; break;
                case '0': out += '\0'; break;
                case 'x': {
                    out += (char)strtol(std::string(p, 2).c_str(), nullptr, 16);
                    p += 2;
                    break;
                }
                default: out += c; break;
            }
        }
        p++;
        return out;
    }
    // Items are kept on the stack, where the collector sees them (host vectors are not scanned).
    qn_obj_t sequence(char close, bool tuple) {
        qn_obj_t items[16];
        size_t n = 0;
        skip();
        while (*p != close) {
            if (n == 16) {
                throw std::runtime_error("literal too long");
            }
            items[n++] = value();
            skip();
            if (*p == ',') {
                p++;
                skip();
            }
        }
        p++;
        return tuple ? qn_obj_new_tuple(n, items) : qn_obj_new_list(n, items);
    }
    qn_obj_t value() {
        skip();
        if (*p == '\'' || *p == '"') {
            std::string q = quoted();
            return S(q.data(), q.size());
        }
        if (*p == 'b' && (p[1] == '\'' || p[1] == '"')) {
            p++;
            std::string q = quoted();
            return B(q.data(), q.size());
        }
        if (*p == '(') {
            p++;
            return sequence(')', true);
        }
        if (*p == '[') {
            p++;
            return sequence(']', false);
        }
        if (*p == '{') {
            p++;
            qn_obj_t d = qn_obj_new_dict(0);
            for (skip(); *p != '}'; skip()) {
                qn_obj_t k = value();
                skip();
                p++;  // ':'
                qn_obj_dict_store(d, k, value());
                skip();
                if (*p == ',') {
                    p++;
                }
            }
            p++;
            return d;
        }
        for (auto [word, obj] : {std::pair{"None", qn_const_none}, {"True", qn_const_true}, {"False", qn_const_false}}) {
            if (strncmp(p, word, strlen(word)) == 0) {
                p += strlen(word);
                return obj;
            }
        }
        char *end;
        long long v = strtoll(p, &end, 10);
        if (*end == '.' || *end == 'e' || strncmp(p, "inf", 3) == 0 || strncmp(p, "-inf", 4) == 0 ||
            strncmp(p, "nan", 3) == 0) {
            float f = strtof(p, &end);
            p = end;
            return F(f);
        }
        if (end == p) {
            throw std::runtime_error(std::string("bad literal at ") + p);
        }
        if (end - p > 18) {
            // Beyond 64 bits: int(text) builds the big integer.
            qn_obj_t text = S(p, (size_t)(end - p));
            p = end;
            return qn_call_function_n_kw(QN_OBJ_FROM_PTR(&qn_type_int), 1, 0, &text);
        }
        p = end;
        return qn_obj_new_int_from_ll(v);
    }
};

// Arguments "a, b, name=c" into the caller's stack block: positional values from block[first], then
// (name, value) pairs; returns the counts.
inline void read_args(const char *text, qn_obj_t *block, size_t first, size_t cap, size_t *n_pos, size_t *n_kw) {
    qn_obj_t kw[8];
    size_t np = 0, nk = 0;
    literal_reader r{text};
    r.skip();
    while (*r.p != 0) {
        const char *q = r.p;
        while ((*q >= 'a' && *q <= 'z') || *q == '_') {
            q++;
        }
        if (q != r.p && *q == '=') {
            kw[nk++] = QN_OBJ_NEW_QSTR(qstr_from_strn(r.p, (size_t)(q - r.p)));
            r.p = q + 1;
            kw[nk++] = r.value();
        } else {
            block[first + np++] = r.value();
        }
        if (first + np + nk > cap || nk > 8) {
            throw std::runtime_error("too many arguments");
        }
        r.skip();
        if (*r.p == ',') {
            r.p++;
        }
        r.skip();
    }
    std::copy(kw, kw + nk, block + first + np);
    *n_pos = np;
    *n_kw = nk / 2;
}

inline qn_obj_t literal(const char *text) {
    literal_reader r{text};
    return r.value();
}

// The outcome of running f: the repr of its result, or "!" and the exception's type name.
template <typename Fn>
std::string outcome(Fn f) {
    qn_obj_t result = QN_NULL_OBJ;
    qn_obj_t exc = catch_raise([&] { result = f(); });
    if (exc != QN_NULL_OBJ) {
        return std::string("!") + qn_obj_get_type_str(exc);
    }
    return repr(result);
}

// self.method(args) with args given as literal text.
inline qn_obj_t call_method_text(qn_obj_t self, const char *method, const char *args) {
    qn_obj_t block[20];
    size_t n_pos, n_kw;
    read_args(args, block, 2, 20, &n_pos, &n_kw);
    qn_obj_t dest[2];
    qn_load_method(self, qstr_from_str(method), dest);
    block[0] = dest[0];
    block[1] = dest[1];
    return qn_call_method_n_kw(n_pos, n_kw, block);
}

// Evaluates each expression with the host's Python 3 and returns one line per expression: the repr of the
// value, or "!" and the exception's type name.
// `prelude` may define helpers the expressions use.
inline std::vector<std::string> python_results(const std::vector<std::string> &exprs, const std::string &prelude = "") {
    char path[] = "/tmp/strtypes_cases_XXXXXX";
    int fd = mkstemp(path);
    FILE *f = fdopen(fd, "w");
    for (const std::string &e : exprs) {
        fprintf(f, "%s\n", e.c_str());
    }
    fclose(f);
    std::string script = "import struct, sys\n" + prelude +
                         "\nfor line in open(sys.argv[1], encoding='utf-8').read().split('\\n')[:-1]:\n"
                         "    try:\n        print(repr(eval(line)))\n"
                         "    except Exception as e:\n"
                         "        print('!' + type(e).__name__)\n";
    char spath[] = "/tmp/strtypes_script_XXXXXX";
    int sfd = mkstemp(spath);
    FILE *sf = fdopen(sfd, "w");
    fputs(script.c_str(), sf);
    fclose(sf);
    std::string cmd = std::string("PYTHONIOENCODING=utf-8 /usr/bin/python3 ") + spath + " " + path;
    FILE *p = popen(cmd.c_str(), "r");
    std::vector<std::string> out;
    char line[4096];
    while (p != nullptr && fgets(line, sizeof(line), p) != nullptr) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n') {
            s.pop_back();
        }
        out.push_back(s);
    }
    if (p != nullptr) {
        pclose(p);
    }
    unlink(path);
    unlink(spath);
    return out;
}
