// A fresh interpreter with a large heap, and a driver that runs the emitter over one scope the way the
// compiler does (scope pass, stack-size pass, code-size pass, emitting passes until stable), plus
// listings from the disassembler.
#pragma once
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "py/bc.h"
#include "py/emit.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objtuple.h"
#include "py/pystack.h"
#include "py/qnstate.h"
#include "py/runtime.h"
#include "py/showbc.h"
#include "py/stackctrl.h"
#include "py/vstr.h"
#include "support/interp_fixture.h"

inline qstr Q(const char *s) { return qstr_from_str(s); }

constexpr size_t EMITTER_TEST_HEAP_BYTES = 1 << 20;

// A funcdef-shaped parse node whose name child is an identifier leaf.
struct fake_funcdef_t {
    uint32_t source_line;
    uint32_t kind_num_nodes;
    qn_parse_node_t nodes[1];
};

class EmitterTest : public InterpreterTest<EMITTER_TEST_HEAP_BYTES> {
protected:
    qn_emit_common_t common;
    emit_t *emit = nullptr;
    qn_module_context_t context;
    fake_funcdef_t defs[16];  // reused in turn: a scope reads its name when it is created
    size_t n_defs = 0;

    void SetUp() override {
        InterpreterTest::SetUp();
        // The fixture lives outside the scanned roots: keep the collector away from its objects.
        QN_STATE_MEM(gc_auto_collect_enabled) = 0;
        qn_emit_common_init(&common, Q("test.py"));
        emit = emit_bc_new(&common);
        emit_bc_set_max_num_labels(emit, 16);
    }

    // A definition node (funcdef or classdef shape) named name.
    qn_parse_node_t definition_node(const char *name) {
        fake_funcdef_t *d = &defs[n_defs++ % 16];
        d->source_line = 1;
        d->kind_num_nodes = 3 | (1 << 8);
        d->nodes[0] = (qn_parse_node_t)((Q(name) << 4) | 0x2);
        return (qn_parse_node_t)d;
    }

    scope_t *function_scope(const char *name) { return scope_new(SCOPE_FUNCTION, definition_node(name), 0); }

    // Adds a parameter the way scope analysis leaves it: a LOCAL flagged as parameter in slot `slot`.
    static void add_param(scope_t *scope, const char *name, uint16_t slot, uint8_t flags = ID_FLAG_IS_PARAM) {
        id_info_t *id = scope_find_or_add_id(scope, Q(name), ID_INFO_KIND_LOCAL);
        id->flags = flags;
        id->local_num = slot;
    }

    // Runs body over all passes; returns how many emitting passes it took.
    template <typename F>
    int compile(scope_t *scope, F body) {
        int emit_passes = 0;
        for (int p = QN_PASS_SCOPE; p <= QN_PASS_EMIT; ++p) {
            pass_kind_t pass = (pass_kind_t)p;
            bool done;
            do {
                qn_emit_common_start_pass(&common, pass);
                qn_emit_bc_start_pass(emit, pass, scope);
                if (pass == QN_PASS_SCOPE) {
                    scope->stack_size = 0;
                }
                body(emit);
                done = qn_emit_bc_end_pass(emit);
                if (pass == QN_PASS_EMIT) {
                    ++emit_passes;
                }
            } while (!done && emit_passes < 50);
        }
        return emit_passes;
    }

    std::string listing(scope_t *scope) {
        qn_emit_common_populate_module_context(&common, &context);
        vstr_t vstr;
        qn_print_t print;
        vstr_init_print(&vstr, 64, &print);
        qn_bytecode_print(&print, scope->raw_code, &context.constants);
        return std::string(vstr.buf, vstr.len);
    }

    // The bytecode proper (after the prelude) of a finished scope.
    static std::string code_bytes(scope_t *scope) {
        qn_bytecode_prelude_t prelude;
        const qn_raw_code_t *rc = scope->raw_code;
        qn_bytecode_prelude_decode(rc->fun_data, &prelude);
        return std::string((const char *)prelude.opcodes, rc->fun_data + rc->fun_data_len - prelude.opcodes);
    }
};
