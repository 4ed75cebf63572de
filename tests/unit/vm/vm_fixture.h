// A fresh interpreter (2 KiB Python stack) and an assembler that drives the emitter over hand-written scopes
// as the compiler does; collection is off while assembling (scopes are not roots) and on while code runs.
#pragma once
#include <string.h>
#include <string>
#include <vector>
#include "py/bc.h"
#include "py/codestate.h"
#include "py/emit.h"
#include "py/lexer.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/vstr.h"
#include "support/interp_fixture.h"

inline std::string traceback_text(qn_obj_t exc) {
    vstr_t vstr;
    qn_print_t print;
    vstr_init_print(&vstr, 16, &print);
    qn_obj_print_exception(&print, exc);
    return std::string(vstr.buf, vstr.len);
}

// "Type: message" of what f raised, "" when it raised nothing.
template <typename F>
std::string raised_by(F f) {
    qn_obj_t exc = catch_raise(f);
    return exc == QN_OBJ_NULL ? "" : text_of(exc, PRINT_EXC);
}

inline qn_obj_t I(qn_int_t v) { return QN_OBJ_NEW_SMALL_INT(v); }
inline qstr Q(const char *s) { return qstr_from_str(s); }
inline qn_obj_t QO(const char *s) { return QN_OBJ_NEW_QSTR(qstr_from_str(s)); }
inline qn_obj_t T(std::initializer_list<qn_obj_t> items) { return qn_obj_new_tuple(items.size(), items.begin()); }
inline qn_obj_t L(std::initializer_list<qn_obj_t> items) { return qn_obj_new_list(items.size(), items.begin()); }
inline qn_obj_t P(const void *p) { return QN_OBJ_FROM_PTR(p); }

constexpr size_t VM_TEST_HEAP_BYTES = 256 * 1024;

// A funcdef-shaped parse node whose name child is an identifier leaf.
struct fake_funcdef_t {
    uint32_t source_line;
    uint32_t kind_num_nodes;
    qn_parse_node_t nodes[1];
};

class VmTest : public InterpreterTest<VM_TEST_HEAP_BYTES> {
protected:
    qn_emit_common_t common;
    emit_t *e = nullptr;
    fake_funcdef_t defs[16];
    size_t n_defs = 0;

    void SetUp() override {
        InterpreterTest::SetUp();
        QN_STATE_MEM(gc_auto_collect_enabled) = 0;
        qn_emit_common_init(&common, Q("test.py"));
        e = emit_bc_new(&common);
        emit_bc_set_max_num_labels(e, 32);
    }

    void TearDown() override {
        EXPECT_EQ(qn_state_ctx.thread.pystack_cur, qn_state_ctx.thread.pystack_start) << "a frame was not freed";
        InterpreterTest::TearDown();
    }

    // A function scope with its counts; parameters and other locals are added with var().
    scope_t *fun(const char *name, uint16_t n_locals, uint16_t n_pos = 0, uint16_t n_kwonly = 0, uint16_t n_def = 0,
                 uint16_t flags = 0, uint16_t n_exc = 0) {
        fake_funcdef_t *d = &defs[n_defs++];
        d->source_line = 1;
        d->kind_num_nodes = 3 | (1 << 8);
        d->nodes[0] = (qn_parse_node_t)((Q(name) << 4) | 0x2);
        scope_t *s = scope_new(SCOPE_FUNCTION, (qn_parse_node_t)d, 0);
        s->num_locals = n_locals;
        s->num_pos_args = n_pos;
        s->num_kwonly_args = n_kwonly;
        s->num_def_pos_args = n_def;
        s->scope_flags = flags;
        s->exc_stack_size = n_exc;
        return s;
    }

    static void var(scope_t *s, const char *name, uint16_t slot, id_info_kind_t kind = ID_INFO_KIND_LOCAL,
                    uint8_t flags = ID_FLAG_IS_PARAM) {
        id_info_t *id = scope_find_or_add_id(s, Q(name), kind);
        id->kind = kind;
        id->flags = flags;
        id->local_num = slot;
    }

    // Runs the emitter passes over body (which emits through `e`), as the compiler does for one scope.
    template <typename F>
    void assemble(scope_t *s, F body) {
        int emit_passes = 0;
        for (int p = QN_PASS_SCOPE; p <= QN_PASS_EMIT; ++p) {
            pass_kind_t pass = (pass_kind_t)p;
            bool done;
            do {
                qn_emit_common_start_pass(&common, pass);
                qn_emit_bc_start_pass(e, pass, s);
                if (pass == QN_PASS_SCOPE) {
                    s->stack_size = 0;
                }
                body();
                done = qn_emit_bc_end_pass(e);
                if (pass == QN_PASS_EMIT) {
                    ++emit_passes;
                }
            } while (!done && emit_passes < 50);
        }
    }

    // The function object of an assembled scope, with the module tables of everything assembled so far
    // and __main__'s globals; collection is switched on from here, so finish every scope of a test
    // before allocating anything else (or restart the assembler).
    qn_obj_t finish(scope_t *top) {
        QN_STATE_MEM(gc_auto_collect_enabled) = 0;
        qn_module_context_t *context = m_new0(qn_module_context_t, 1);
        context->module.globals = &qn_state_ctx.vm.dict_main;
        qn_emit_common_populate_module_context(&common, context);
        qn_obj_t f = qn_make_function_from_proto_fun(top->raw_code, context, nullptr);
        QN_STATE_MEM(gc_auto_collect_enabled) = 1;
        return f;
    }

    // A new assembler after code has run (the collector may have taken the old one's tables).
    void restart_assembler() {
        QN_STATE_MEM(gc_auto_collect_enabled) = 0;
        qn_emit_common_init(&common, Q("test.py"));
        e = emit_bc_new(&common);
        emit_bc_set_max_num_labels(e, 32);
    }

    // Emitting shorthands.
    void line(size_t l) { qn_emit_bc_set_source_line(e, l); }
    void label(qn_uint_t l) { qn_emit_bc_label_assign(e, l); }
    void small(qn_int_t v) { qn_emit_bc_load_const_small_int(e, v); }
    void none() { qn_emit_bc_load_const_tok(e, QN_TOKEN_KW_NONE); }
    void obj(qn_obj_t o) { qn_emit_bc_load_const_obj(e, o); }
    void ld(qn_uint_t slot) { qn_emit_bc_load_local(e, 0, slot, QN_EMIT_IDOP_LOCAL_FAST); }
    void st(qn_uint_t slot) { qn_emit_bc_store_local(e, 0, slot, QN_EMIT_IDOP_LOCAL_FAST); }
    void ld_deref(qn_uint_t slot) { qn_emit_bc_load_local(e, 0, slot, QN_EMIT_IDOP_LOCAL_DEREF); }
    void st_deref(qn_uint_t slot) { qn_emit_bc_store_local(e, 0, slot, QN_EMIT_IDOP_LOCAL_DEREF); }
    void ld_global(const char *n) { qn_emit_bc_load_global(e, Q(n), QN_EMIT_IDOP_GLOBAL_GLOBAL); }
    void st_global(const char *n) { qn_emit_bc_store_global(e, Q(n), QN_EMIT_IDOP_GLOBAL_GLOBAL); }
    void binop(qn_binary_op_t op) { qn_emit_bc_binary_op(e, op); }
    void ret() { qn_emit_bc_return_value(e); }
    void pop() { qn_emit_bc_pop_top(e); }
    void adjust(qn_int_t d) { qn_emit_bc_adjust_stack_size(e, d); }
    void call(qn_uint_t n_pos, qn_uint_t n_kw = 0, qn_uint_t star = 0) { qn_emit_bc_call_function(e, n_pos, n_kw, star); }
    void tuple(qn_uint_t n) { qn_emit_bc_build(e, n, QN_EMIT_BUILD_TUPLE); }
    void list(qn_uint_t n) { qn_emit_bc_build(e, n, QN_EMIT_BUILD_LIST); }
    void yield() { qn_emit_bc_yield(e, QN_EMIT_YIELD_VALUE); }
    void yield_from() { qn_emit_bc_yield(e, QN_EMIT_YIELD_FROM); }
    void raise(qn_uint_t n) { qn_emit_bc_raise_varargs(e, n); }
    // try: body; except <type>: handler (both emitted by the callers); the handler runs with the
    // exception popped. Both paths continue after the block.
    template <typename B, typename H>
    void try_except(qn_uint_t l_handler, qn_uint_t l_next, qn_uint_t l_end, qn_obj_t type, B body, H handler) {
        qn_emit_bc_setup_block(e, l_handler, QN_EMIT_SETUP_BLOCK_EXCEPT);
        body();
        qn_emit_bc_pop_except_jump(e, l_end);
        label(l_handler);
        qn_emit_bc_start_except_handler(e);
        qn_emit_bc_dup_top(e);
        obj(type);
        binop(QN_BINARY_OP_EXCEPTION_MATCH);
        qn_emit_bc_pop_jump_if(e, false, l_next);
        pop();
        handler();
        qn_emit_bc_pop_except_jump(e, l_end);
        label(l_next);
        adjust(1);
        qn_emit_bc_end_finally(e);
        qn_emit_bc_end_except_handler(e);
        label(l_end);
    }
    // try: body; finally: fin, with the reserve the unwind markers need.
    template <typename B, typename F>
    void try_finally(qn_uint_t l_finally, B body, F fin) {
        qn_emit_bc_setup_block(e, l_finally, QN_EMIT_SETUP_BLOCK_FINALLY);
        body();
        none();
        label(l_finally);
        adjust(3);
        fin();
        adjust(-3);
        qn_emit_bc_end_finally(e);
    }
};

// Records the calls of native helpers: a list reachable from the collector's roots (__main__'s globals).
inline qn_obj_t log_list() {
    qn_map_elem_t *elem = qn_map_lookup(&qn_state_ctx.vm.dict_main.map, QO("_log"), QN_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    if (elem->value == QN_OBJ_NULL) {
        elem->value = qn_obj_new_list(0, nullptr);
    }
    return elem->value;
}
inline void log_add(qn_obj_t o) { qn_obj_list_append(log_list(), o); }
inline std::string log_text() { return text_of(log_list()); }
