// Constant type objects: the definer lays out exactly the listed slots in listing order and the
// index bytes find them; a type without slots is the bare header.
#include "object_fixture.h"

namespace {

// Three constant types are built from probe functions with recognisable results, then examined
// twice. The first test reads the index bytes and slot macros directly and needs no interpreter.
// The second allocates objects of these types on the fixture's heap and runs generic operations,
// so a wrong index shows up as a wrong answer.
qn_obj_t probe_unary(qn_unary_op_t op, qn_obj_t o) { return I(100 + op); }
qn_obj_t probe_binary(qn_binary_op_t op, qn_obj_t l, qn_obj_t r) { return I(200 + op); }
void probe_print(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind) { qn_print_str(print, "probe!"); }

}  // namespace

// The order of this list fixes the expected indices: binary_op is 1, print 2, parent 3 and
// unary_op 4. Reordering the pairs changes the numbers the layout test must expect.
QN_DEFINE_CONST_OBJ_TYPE(slot_test_type, QN_QSTR_object, QN_TYPE_FLAG_NONE, binary_op, probe_binary, print,
                         probe_print, parent, &qn_type_object, unary_op, probe_unary);
QN_DEFINE_CONST_OBJ_TYPE(slot_test_bare_type, QN_QSTR_object, QN_TYPE_FLAG_JSON);
QN_DEFINE_CONST_OBJ_TYPE_STATIC(slot_test_local_type, QN_QSTR_int, QN_TYPE_FLAG_NONE, iter, &qn_identity_obj);

namespace {

TEST(TypeSlots, LayoutFollowsTheListing) {
    EXPECT_EQ(sizeof(slot_test_type_def), 20 + 4 * sizeof(void *));
    EXPECT_EQ(sizeof(slot_test_bare_type_def), 20u);
    const qn_obj_type_t *t = &slot_test_type;
    EXPECT_EQ(t->base.type, &qn_type_type);
    EXPECT_EQ(t->slot_index_binary_op, 1);
    EXPECT_EQ(t->slot_index_print, 2);
    EXPECT_EQ(t->slot_index_parent, 3);
    EXPECT_EQ(t->slot_index_unary_op, 4);
    // Indices count from 1, so 0 is free to mean that the type lacks the slot.
    for (uint8_t idx : {t->slot_index_make_new, t->slot_index_call, t->slot_index_attr, t->slot_index_subscr,
                        t->slot_index_iter, t->slot_index_buffer, t->slot_index_protocol, t->slot_index_locals_dict}) {
        EXPECT_EQ(idx, 0);
    }
    EXPECT_EQ(QN_OBJ_TYPE_GET_SLOT(t, unary_op), &probe_unary);
    EXPECT_EQ(QN_OBJ_TYPE_GET_SLOT(t, parent), &qn_type_object);
    EXPECT_FALSE(QN_OBJ_TYPE_HAS_SLOT(t, call));
    EXPECT_EQ(QN_OBJ_TYPE_GET_SLOT_OR_NULL(t, call), nullptr);
    EXPECT_EQ(QN_OBJ_TYPE_GET_SLOT_OR_NULL(t, print), &probe_print);
    const qn_obj_type_t *bare = &slot_test_bare_type;
    EXPECT_EQ(bare->flags, QN_TYPE_FLAG_JSON);
    EXPECT_FALSE(QN_OBJ_TYPE_HAS_SLOT(bare, print));
    EXPECT_EQ(slot_test_local_type.slot_index_iter, 1);
    EXPECT_EQ(QN_OBJ_TYPE_GET_SLOT(&slot_test_local_type, iter), &qn_identity_obj);
}

TEST_F(ObjectTest, SlotsAreReachedThroughTheGenericOperations) {
    qn_obj_base_t *o = qn_obj_malloc(qn_obj_base_t, &slot_test_type);
    qn_obj_t w = QN_OBJ_FROM_PTR(o);
    EXPECT_EQ(text_of(w), "probe!");
    // The sum shows both which slot ran and that the operator code arrived unchanged: 200 marks
    // the binary probe, 100 the unary one.
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_ADD, w, I(1)), I(200 + QN_BINARY_OP_ADD));
    EXPECT_EQ(qn_unary_op(QN_UNARY_OP_NEGATIVE, w), I(100 + QN_UNARY_OP_NEGATIVE));
    EXPECT_TRUE(qn_obj_is_subclass_fast(&slot_test_type, &qn_type_object));
    // A type without a print slot prints its name in angle brackets.
    qn_obj_base_t *bare = qn_obj_malloc(qn_obj_base_t, &slot_test_bare_type);
    // Both types carry the same name, so the "probe!" above can only have come from the print
    // slot.
    EXPECT_EQ(text_of(QN_OBJ_FROM_PTR(bare)), "<object>");
}

}  // namespace
