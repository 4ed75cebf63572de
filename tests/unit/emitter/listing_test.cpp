// Small functions driven through the emitter as the compiler would, compared with expected listings
// and, where the encoding is the point, with the exact bytes.
#include "emitter_fixture.h"

namespace {

using ListingTest = EmitterTest;

// Checks that parameters reach the signature and that statements after a return leave no trace in
// the code, the line numbers or the stack depth.
TEST_F(ListingTest, SignatureNamesAndDeadCodeAfterReturn) {
    // def f(a, b=1, *, c):
    //     return a + 47
    //     x = 48          (never reached: no bytes)
    scope_t *f = function_scope("f");
    add_param(f, "a", 0);
    add_param(f, "b", 1);
    add_param(f, "c", 2);
    id_info_t *x = scope_find_or_add_id(f, Q("x"), ID_INFO_KIND_LOCAL);
    // Parameters take slots 0 to 2, so the first plain local gets slot 3. num_locals below counts
    // all four, and n_state in the listing is those 4 plus a stack depth of 2.
    x->local_num = 3;
    // Keyword-only parameters are counted apart from positional ones, and only b has a default, so
    // the counts are 2, 1 and 1.
    f->num_pos_args = 2;
    f->num_kwonly_args = 1;
    f->num_def_pos_args = 1;
    f->num_locals = 4;
    // The compile helper may run this body more than once, because emitting passes repeat until
    // jump sizes settle. It must therefore make the same calls each time and change nothing it
    // captures.
    compile(f, [&](emit_t *e) {
        qn_emit_bc_set_source_line(e, 2);
        qn_emit_bc_load_local(e, Q("a"), 0, QN_EMIT_IDOP_LOCAL_FAST);
        qn_emit_bc_load_const_small_int(e, 47);
        qn_emit_bc_binary_op(e, QN_BINARY_OP_ADD);
        qn_emit_bc_return_value(e);
        qn_emit_bc_set_source_line(e, 3);
        qn_emit_bc_load_const_small_int(e, 48);
        qn_emit_bc_store_local(e, Q("x"), 3, QN_EMIT_IDOP_LOCAL_FAST);
        qn_emit_bc_load_const_tok(e, QN_TOKEN_KW_NONE);
        qn_emit_bc_return_value(e);
    });
    EXPECT_EQ(f->stack_size, 2);
    EXPECT_EQ(listing(f),
              "f: n_state 6 n_exc_stack 0 flags 0x00 pos 2 kwonly 1 def 1\n"
              "args: a b c\n"
              "cells:\n"
              "0 L2 LOAD_FAST_MULTI 0\n"
              "1 L2 LOAD_CONST_SMALL_INT_MULTI 47\n"
              "2 L2 BINARY_OP_MULTI 27\n"
              "3 L2 RETURN_VALUE\n");
    // One-byte forms pack the operand into the opcode: small integers start at 0x70 for -16, so 47
    // becomes 0x70 + 63 = 0xaf.
    EXPECT_EQ(code_bytes(f), std::string("\xb0\xaf\xf2\x63", 4));
    // The module's string table starts with the source file.
    EXPECT_STREQ(qstr_str(context.constants.qstr_table[0]), "test.py");
}

// Integers from -16 to 47 take one byte; the values just outside, -17 and 48, need an opcode and a
// variable-length operand.
TEST_F(ListingTest, ConstantsTakeTheirShortestForms) {
    scope_t *m = scope_new(SCOPE_MODULE, 0, 0);
    compile(m, [&](emit_t *e) {
        qn_emit_bc_load_const_small_int(e, 47);
        qn_emit_bc_load_const_small_int(e, -16);
        qn_emit_bc_load_const_small_int(e, 48);
        qn_emit_bc_load_const_small_int(e, -17);
        // The longest small integer: its first operand byte, 0xfc, holds -4 in seven bits, and
        // four more groups of zeros shift that by 28 bits to -1073741824. With the opcode that is
        // six bytes, offsets 6 to 11.
        qn_emit_bc_load_const_small_int(e, QN_SMALL_INT_MIN);
        qn_emit_bc_build(e, 5, QN_EMIT_BUILD_TUPLE);
        qn_emit_bc_load_const_tok(e, QN_TOKEN_KW_FALSE);
        qn_emit_bc_load_const_tok(e, QN_TOKEN_KW_TRUE);
        // Ellipsis has no opcode of its own here, unlike None, True and False, so it goes through
        // the object table as entry 0.
        qn_emit_bc_load_const_tok(e, QN_TOKEN_ELLIPSIS);
        qn_emit_bc_load_const_str(e, Q("hello"));
        // Depth reaches five a second time here, with the tuple below the four new items. The list
        // then leaves two values for the swap and the two pops.
        qn_emit_bc_build(e, 4, QN_EMIT_BUILD_LIST);
        qn_emit_bc_rot_two(e);
        qn_emit_bc_pop_top(e);
        qn_emit_bc_pop_top(e);
        qn_emit_bc_load_const_tok(e, QN_TOKEN_KW_NONE);
        qn_emit_bc_return_value(e);
    });
    // The bytes contain zeros, so the length 27 must be given or the string would end at the first
    // one. The string operand is 2 because test.py and <module> hold entries 0 and 1.
    EXPECT_EQ(code_bytes(m), std::string("\xaf\x70\x22\x30\x22\x6f\x22\xfc\x80\x80\x80\x00\x2a\x05\x50\x52\x23\x00"
                                         "\x10\x02\x2b\x04\x5a\x59\x59\x51\x63",
                                         27));
    EXPECT_EQ(m->stack_size, 5);
    EXPECT_EQ(listing(m),
              "<module>: n_state 5 n_exc_stack 0 flags 0x00 pos 0 kwonly 0 def 0\n"
              "args:\n"
              "cells:\n"
              "0 L1 LOAD_CONST_SMALL_INT_MULTI 47\n"
              "1 L1 LOAD_CONST_SMALL_INT_MULTI -16\n"
              "2 L1 LOAD_CONST_SMALL_INT 48\n"
              "4 L1 LOAD_CONST_SMALL_INT -17\n"
              "6 L1 LOAD_CONST_SMALL_INT -1073741824\n"
              "12 L1 BUILD_TUPLE 5\n"
              "14 L1 LOAD_CONST_FALSE\n"
              "15 L1 LOAD_CONST_TRUE\n"
              "16 L1 LOAD_CONST_OBJ Ellipsis\n"
              "18 L1 LOAD_CONST_STRING hello\n"
              "20 L1 BUILD_LIST 4\n"
              "22 L1 ROT_TWO\n"
              "23 L1 POP_TOP\n"
              "24 L1 POP_TOP\n"
              "25 L1 LOAD_CONST_NONE\n"
              "26 L1 RETURN_VALUE\n");
}

// Covers operations that have no opcode of their own and are built from others, and the operand
// packing of calls.
TEST_F(ListingTest, NamesAttributesSubscriptsAndImports) {
    scope_t *m = scope_new(SCOPE_MODULE, 0, 0);
    compile(m, [&](emit_t *e) {
        // import os.path as p; del p.sep; del x[0]; print(*a, k=1)
        qn_emit_bc_load_const_small_int(e, 0);
        qn_emit_bc_load_const_tok(e, QN_TOKEN_KW_NONE);
        qn_emit_bc_import(e, Q("os.path"), QN_EMIT_IMPORT_NAME);
        // Importing os.path yields the top package os, so the submodule has to be fetched from it
        // before it is bound to p.
        qn_emit_bc_attr(e, Q("path"), QN_EMIT_ATTR_LOAD);
        qn_emit_bc_store_global(e, Q("p"), QN_EMIT_IDOP_GLOBAL_NAME);
        qn_emit_bc_load_global(e, Q("p"), QN_EMIT_IDOP_GLOBAL_NAME);
        // Deleting is storing a null. The null is pushed last, and ROT_TWO moves it under the
        // object, where STORE_ATTR expects the value.
        qn_emit_bc_attr(e, Q("sep"), QN_EMIT_ATTR_DELETE);
        qn_emit_bc_load_global(e, Q("x"), QN_EMIT_IDOP_GLOBAL_GLOBAL);
        qn_emit_bc_load_const_small_int(e, 0);
        // Same idea with two operands: ROT_THREE sinks the null below both the container and the
        // index.
        qn_emit_bc_subscr(e, QN_EMIT_SUBSCR_DELETE);
        qn_emit_bc_load_global(e, Q("print"), QN_EMIT_IDOP_GLOBAL_NAME);
        qn_emit_bc_load_global(e, Q("a"), QN_EMIT_IDOP_GLOBAL_NAME);
        qn_emit_bc_load_const_str(e, Q("k"));
        qn_emit_bc_load_const_small_int(e, 1);
        qn_emit_bc_load_const_small_int(e, 1);  // star bitmap
        // The operand holds the positional count in its low byte and the keyword count in the
        // next, so 1 and 1 give 1 + 256 = 257. The bitmap pushed last has bit 0 set because
        // argument 0 is starred. Callee, argument, key, value and bitmap make the depth of five
        // seen in n_state.
        qn_emit_bc_call_function(e, 1, 1, QN_EMIT_STAR_FLAG_SINGLE);
        qn_emit_bc_pop_top(e);
        qn_emit_bc_load_global(e, Q("o"), QN_EMIT_IDOP_GLOBAL_NAME);
        qn_emit_bc_load_method(e, Q("m"), false);
        qn_emit_bc_call_method(e, 0, 0, 0);
        qn_emit_bc_load_global(e, Q("y"), QN_EMIT_IDOP_GLOBAL_NAME);
        // Not in becomes the membership test followed by a logical not, two one-byte instructions.
        qn_emit_bc_binary_op(e, QN_BINARY_OP_NOT_IN);
        // Deleting a name leaves the stack alone, so the comparison result is still there for the
        // return.
        qn_emit_bc_delete_global(e, Q("p"), QN_EMIT_IDOP_GLOBAL_NAME);
        qn_emit_bc_return_value(e);
    });
    EXPECT_EQ(listing(m),
              "<module>: n_state 5 n_exc_stack 0 flags 0x00 pos 0 kwonly 0 def 0\n"
              "args:\n"
              "cells:\n"
              "0 L1 LOAD_CONST_SMALL_INT_MULTI 0\n"
              "1 L1 LOAD_CONST_NONE\n"
              "2 L1 IMPORT_NAME os.path\n"
              "4 L1 LOAD_ATTR path\n"
              "6 L1 STORE_NAME p\n"
              "8 L1 LOAD_NAME p\n"
              "10 L1 LOAD_NULL\n"
              "11 L1 ROT_TWO\n"
              "12 L1 STORE_ATTR sep\n"
              "14 L1 LOAD_GLOBAL x\n"
              "16 L1 LOAD_CONST_SMALL_INT_MULTI 0\n"
              "17 L1 LOAD_NULL\n"
              "18 L1 ROT_THREE\n"
              "19 L1 STORE_SUBSCR\n"
              "20 L1 LOAD_NAME print\n"
              "22 L1 LOAD_NAME a\n"
              "24 L1 LOAD_CONST_STRING k\n"
              "26 L1 LOAD_CONST_SMALL_INT_MULTI 1\n"
              "27 L1 LOAD_CONST_SMALL_INT_MULTI 1\n"
              "28 L1 CALL_FUNCTION_VAR_KW 257\n"
              "31 L1 POP_TOP\n"
              "32 L1 LOAD_NAME o\n"
              "34 L1 LOAD_METHOD m\n"
              "36 L1 CALL_METHOD 0\n"
              "38 L1 LOAD_NAME y\n"
              "40 L1 BINARY_OP_MULTI 6\n"
              "41 L1 UNARY_OP_MULTI 3\n"
              "42 L1 DELETE_NAME p\n"
              "44 L1 RETURN_VALUE\n");
}

// Constants are matched by content, not by object identity, yet values that merely compare equal
// can stay apart: 0.0 and -0.0 get entries 0 and 1.
TEST_F(ListingTest, SameStringAndEqualConstantsShareOneIndex) {
    scope_t *m = scope_new(SCOPE_MODULE, 0, 0);
    qn_obj_t t1_items[] = {qn_obj_new_float(1.5f), QN_OBJ_NEW_SMALL_INT(2)};
    qn_obj_t t2_items[] = {qn_obj_new_float(1.5f), QN_OBJ_NEW_SMALL_INT(2)};
    qn_obj_t t3_items[] = {qn_obj_new_float(1.5f), qn_const_true};  // True == 1 but is another constant
    qn_obj_t t1 = qn_obj_new_tuple(2, t1_items);
    // A separate object with the same items as t1. Its load must reuse index 2 instead of adding
    // an entry.
    qn_obj_t t2 = qn_obj_new_tuple(2, t2_items);
    qn_obj_t t3 = qn_obj_new_tuple(2, t3_items);
    compile(m, [&](emit_t *e) {
        qn_emit_bc_load_const_str(e, Q("spam"));
        qn_emit_bc_load_const_str(e, Q("spam"));
        qn_emit_bc_load_const_obj(e, qn_obj_new_float(0.0f));
        qn_emit_bc_load_const_obj(e, qn_obj_new_float(-0.0f));
        qn_emit_bc_load_const_obj(e, qn_obj_new_float(0.0f));
        qn_emit_bc_load_const_obj(e, t1);
        qn_emit_bc_load_const_obj(e, t2);
        qn_emit_bc_load_const_obj(e, t3);
        qn_emit_bc_build(e, 8, QN_EMIT_BUILD_TUPLE);
        qn_emit_bc_return_value(e);
    });
    // The checks on context below read the finished tables, so they must be filled from common
    // first.
    qn_emit_common_populate_module_context(&common, &context);
    EXPECT_EQ(common.qstr_map.used, 3u);  // test.py, <module>, spam
    // Stops the test here if entries are missing, since obj_table[2] is read further down.
    ASSERT_EQ(common.const_obj_list.len, 4u);
    EXPECT_EQ(code_bytes(m), std::string("\x10\x02\x10\x02\x23\x00\x23\x01\x23\x00\x23\x02\x23\x02\x23\x03\x2a\x08\x63",
                                         19));
    // The entry keeps the tuple that was seen first.
    EXPECT_EQ(context.constants.obj_table[2], t1);
    EXPECT_EQ(context.constants.qstr_table[2], Q("spam"));
    // The string table is padded to whole words before the object table.
    EXPECT_EQ((byte *)context.constants.obj_table - (byte *)context.constants.qstr_table, 8);
}

// Follows one variable through both functions: outer stores into a cell and passes the cell itself
// to the closure, and inner receives it as a hidden leading argument and reads through it.
TEST_F(ListingTest, ClosureCellsChildrenAndGeneratorFlag) {
    // def outer():           x is a cell (slot 0) captured by inner
    //     x = 1
    //     def inner(): yield x
    //     return inner
    scope_t *outer = function_scope("outer");
    scope_t *inner = function_scope("inner");
    inner->parent = outer;
    id_info_t *x = scope_find_or_add_id(outer, Q("x"), ID_INFO_KIND_LOCAL);
    // The kind is set by hand. It is what puts slot 0 on outer's cells line; inner lists no cell
    // because there x is a free variable.
    x->kind = ID_INFO_KIND_CELL;
    x->local_num = 0;
    id_info_t *in = scope_find_or_add_id(outer, Q("inner"), ID_INFO_KIND_LOCAL);
    in->local_num = 1;
    outer->num_locals = 2;
    id_info_t *fx = scope_find_or_add_id(inner, Q("x"), ID_INFO_KIND_FREE);
    fx->local_num = 0;
    // inner declares no parameters, but the captured cell arrives as a positional argument, so it
    // counts as one.
    inner->num_pos_args = 1;
    inner->num_locals = 1;

    compile(outer, [&](emit_t *e) {
        qn_emit_bc_set_source_line(e, 2);
        qn_emit_bc_load_const_small_int(e, 1);
        qn_emit_bc_store_local(e, Q("x"), 0, QN_EMIT_IDOP_LOCAL_DEREF);
        qn_emit_bc_set_source_line(e, 3);
        qn_emit_bc_load_local(e, Q("x"), 0, QN_EMIT_IDOP_LOCAL_FAST);  // the cell itself
        // The 1 is the number of cells taken from the stack. In the listing, MAKE_CLOSURE 0 1
        // names child 0 and one cell.
        qn_emit_bc_make_closure(e, inner, 1, 0, 0);
        qn_emit_bc_store_local(e, Q("inner"), 1, QN_EMIT_IDOP_LOCAL_FAST);
        qn_emit_bc_set_source_line(e, 4);
        qn_emit_bc_load_local(e, Q("inner"), 1, QN_EMIT_IDOP_LOCAL_FAST);
        qn_emit_bc_return_value(e);
    });
    compile(inner, [&](emit_t *e) {
        qn_emit_bc_set_source_line(e, 3);
        qn_emit_bc_load_local(e, Q("x"), 0, QN_EMIT_IDOP_LOCAL_DEREF);
        // Yielding is what makes inner a generator: the test sets no flag itself, yet flags 0x01
        // and is_generator are expected. The value sent back in takes the place of the yielded one
        // and is popped next.
        qn_emit_bc_yield(e, QN_EMIT_YIELD_VALUE);
        qn_emit_bc_pop_top(e);
        qn_emit_bc_load_const_tok(e, QN_TOKEN_KW_NONE);
        qn_emit_bc_return_value(e);
    });
    ASSERT_NE(outer->raw_code->children, nullptr);
    // outer was compiled first, so its child entry must be the same raw code that inner's own
    // compile completes.
    EXPECT_EQ(outer->raw_code->children[0], inner->raw_code);
    EXPECT_TRUE(inner->raw_code->is_generator);
    EXPECT_FALSE(outer->raw_code->is_generator);
    // The listing of outer continues with its children, so this one comparison covers both
    // functions.
    EXPECT_EQ(listing(outer),
              "outer: n_state 3 n_exc_stack 0 flags 0x00 pos 0 kwonly 0 def 0\n"
              "args:\n"
              "cells: 0\n"
              "0 L2 LOAD_CONST_SMALL_INT_MULTI 1\n"
              "1 L2 STORE_DEREF 0\n"
              "3 L3 LOAD_FAST_MULTI 0\n"
              "4 L3 MAKE_CLOSURE 0 1\n"
              "7 L3 STORE_FAST_MULTI 1\n"
              "8 L4 LOAD_FAST_MULTI 1\n"
              "9 L4 RETURN_VALUE\n"
              // The free variable leads the positional slots and is named '*'.
              "inner: n_state 2 n_exc_stack 0 flags 0x01 pos 1 kwonly 0 def 0\n"
              "args: *\n"
              "cells:\n"
              "0 L3 LOAD_DEREF 0\n"
              "2 L3 YIELD_VALUE\n"
              "3 L3 POP_TOP\n"
              "4 L3 LOAD_CONST_NONE\n"
              "5 L3 RETURN_VALUE\n");
}

}  // namespace
