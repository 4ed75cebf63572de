// Scope records: simple names, the growing identifier table, classification on modification, closing
// over names of enclosing functions, and name operations dispatched by identifier kind.
#include "emitter_fixture.h"

namespace {

using ScopeTest = EmitterTest;

// Scopes without a definition node get a fixed name chosen by their kind. The class, and the
// function made through the fixture's helper, carry the name from their definition instead.
TEST_F(ScopeTest, NewScopesCarryTheirNamesAndAReservedRawCode) {
    const struct {
        scope_kind_t kind;
        const char *name;
    } cases[] = {{SCOPE_MODULE, "<module>"},     {SCOPE_LAMBDA, "<lambda>"},   {SCOPE_LIST_COMP, "<listcomp>"},
                 {SCOPE_DICT_COMP, "<dictcomp>"}, {SCOPE_SET_COMP, "<setcomp>"}, {SCOPE_GEN_EXPR, "<genexpr>"}};
    for (const auto &c : cases) {
        scope_t *s = scope_new(c.kind, 0, 1);
        EXPECT_STREQ(qstr_str(s->simple_name), c.name);
        EXPECT_EQ(s->emit_options, 1);
        EXPECT_EQ(s->raw_code->kind, QN_CODE_STATE_RESERVED);
        // The OR of the two indicator bytes is 0 just when both are 0, so one comparison covers
        // the pair.
        EXPECT_EQ(s->raw_code->proto_fun_indicator[0] | s->raw_code->proto_fun_indicator[1], 0);
        EXPECT_FALSE(qn_proto_fun_is_bytecode(s->raw_code));
        scope_free(s);
    }
    EXPECT_STREQ(qstr_str(function_scope("spam")->simple_name), "spam");
    EXPECT_STREQ(qstr_str(scope_new(SCOPE_CLASS, definition_node("Egg"), 0)->simple_name), "Egg");
}

TEST_F(ScopeTest, IdentifierTableGrowsAndKeepsEntries) {
    scope_t *s = function_scope("f");
    char name[8];
    for (int i = 0; i < 23; ++i) {
        snprintf(name, sizeof(name), "v%d", i);
        id_info_t *id = scope_find_or_add_id(s, Q(name), ID_INFO_KIND_LOCAL);
        // The number is stored through the returned pointer at once. The loop below looks each
        // entry up again instead of keeping pointers while the table grows.
        id->local_num = (uint16_t)i;
    }
    EXPECT_EQ(s->id_info_len, 23);
    // The sum reads as 4 slots at first and four steps of 6: 4, 10, 16, 22, 28. With 23 entries,
    // 22 slots are one too few, so the last step must have happened.
    EXPECT_EQ(s->id_info_alloc, 4 + 4 * 6);
    for (int i = 0; i < 23; ++i) {
        snprintf(name, sizeof(name), "v%d", i);
        id_info_t *id = scope_find(s, Q(name));
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(id->local_num, i);
        // Asking again finds the same entry and keeps its kind.
        EXPECT_EQ(scope_find_or_add_id(s, Q(name), ID_INFO_KIND_GLOBAL_IMPLICIT), id);
        EXPECT_EQ(id->kind, ID_INFO_KIND_LOCAL);
    }
    EXPECT_EQ(scope_find(s, Q("absent")), nullptr);
}

// Each name is new to its scope, so the lookup has to add it and choose a kind. Module and class
// bodies give an implicit global marked as assigned; the function and the generator expression
// give a local.
TEST_F(ScopeTest, ModificationClassifiesByScopeKind) {
    scope_t *m = scope_new(SCOPE_MODULE, 0, 0);
    scope_t *c = scope_new(SCOPE_CLASS, definition_node("C"), 0);
    scope_t *f = function_scope("f");
    scope_t *g = scope_new(SCOPE_GEN_EXPR, 0, 0);
    EXPECT_EQ(qn_emit_common_get_id_for_modification(m, Q("x"))->kind, ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED);
    EXPECT_EQ(qn_emit_common_get_id_for_modification(c, Q("x"))->kind, ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED);
    EXPECT_EQ(qn_emit_common_get_id_for_modification(f, Q("x"))->kind, ID_INFO_KIND_LOCAL);
    EXPECT_EQ(qn_emit_common_get_id_for_modification(g, Q("x"))->kind, ID_INFO_KIND_LOCAL);
    // An entry that already exists wins over the default: without this line the function would
    // classify the name as local.
    scope_find_or_add_id(f, Q("gx"), ID_INFO_KIND_GLOBAL_EXPLICIT);
    EXPECT_EQ(qn_emit_common_get_id_for_modification(f, Q("gx"))->kind, ID_INFO_KIND_GLOBAL_EXPLICIT);
}

TEST_F(ScopeTest, NameOperationsFollowTheIdentifierKind) {
    scope_t *f = function_scope("f");
    // The same operations run in the hand-driven scope pass and again inside compile, so the later
    // run meets the kinds and numbers set in between.
    auto body = [&](emit_t *e) {
        qn_emit_common_id_op(e, f, QN_EMIT_ID_LOAD, Q("g"));  // read only: global
        qn_emit_common_id_op(e, f, QN_EMIT_ID_STORE, Q("v"));  // assigned: local
        qn_emit_common_id_op(e, f, QN_EMIT_ID_LOAD, Q("c"));
        qn_emit_common_id_op(e, f, QN_EMIT_ID_STORE, Q("c"));
        qn_emit_common_id_op(e, f, QN_EMIT_ID_DELETE, Q("v"));
        qn_emit_common_id_op(e, f, QN_EMIT_ID_DELETE, Q("gd"));  // declared global: stays so
        qn_emit_bc_load_const_tok(e, QN_TOKEN_KW_NONE);
        qn_emit_bc_return_value(e);
    };
    // The scope pass records the names; numbering (the compiler's) happens between the passes.
    scope_find_or_add_id(f, Q("gd"), ID_INFO_KIND_GLOBAL_EXPLICIT);
    // The shared state is started before the bytecode emitter, and the body runs between the start
    // and end calls.
    qn_emit_common_start_pass(&common, QN_PASS_SCOPE);
    qn_emit_bc_start_pass(emit, QN_PASS_SCOPE, f);
    body(emit);
    qn_emit_bc_end_pass(emit);
    EXPECT_EQ(scope_find(f, Q("g"))->kind, ID_INFO_KIND_GLOBAL_IMPLICIT);
    EXPECT_EQ(scope_find(f, Q("v"))->kind, ID_INFO_KIND_LOCAL);
    EXPECT_EQ(scope_find(f, Q("gd"))->kind, ID_INFO_KIND_GLOBAL_EXPLICIT);
    // Kinds and slots are set by hand here. They decide the opcodes below: g becomes LOAD_GLOBAL,
    // v uses fast slot 0 and c goes through the cell in slot 1.
    scope_find(f, Q("g"))->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
    scope_find(f, Q("v"))->local_num = 0;
    scope_find(f, Q("c"))->kind = ID_INFO_KIND_CELL;
    scope_find(f, Q("c"))->local_num = 1;
    // Two locals cover slots 0 and 1. The body never holds more than one value on the stack, so
    // n_state is 2 + 1 = 3.
    f->num_locals = 2;
    compile(f, body);
    EXPECT_EQ(listing(f),
              "f: n_state 3 n_exc_stack 0 flags 0x00 pos 0 kwonly 0 def 0\n"
              "args:\n"
              "cells: 1\n"
              "0 L1 LOAD_GLOBAL g\n"
              "2 L1 STORE_FAST_MULTI 0\n"
              "3 L1 LOAD_DEREF 1\n"
              "5 L1 STORE_DEREF 1\n"
              "7 L1 DELETE_FAST 0\n"
              "9 L1 DELETE_GLOBAL gd\n"
              "11 L1 LOAD_CONST_NONE\n"
              "12 L1 RETURN_VALUE\n");
}

}  // namespace
