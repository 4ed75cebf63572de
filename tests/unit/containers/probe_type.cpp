// The probe type of the fixture: hash from the object, equality by id after running on_eq.
#include "containers_fixture.h"

// Gives tests keys whose hash they choose, so that keys collide on demand, and a hook that runs in
// the middle of a comparison. The left operand's on_eq, if set, is called before the ids are read;
// a right operand of another type gives false without calling it.
static qn_obj_t probe_unary_op(qn_unary_op_t op, qn_obj_t o) {
    probe_obj_t *self = (probe_obj_t *)QN_OBJ_TO_PTR(o);
    return op == QN_UNARY_OP_HASH ? QN_OBJ_NEW_SMALL_INT(self->hash) : QN_NULL_OBJ;
}

static qn_obj_t probe_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    if (op != QN_BINARY_OP_EQUAL && op != QN_BINARY_OP_LESS) {
        return QN_NULL_OBJ;
    }
    probe_obj_t *self = (probe_obj_t *)QN_OBJ_TO_PTR(lhs);
    if (!qn_obj_is_type(rhs, &probe_type)) {
        return qn_const_false;
    }
    probe_obj_t *other = (probe_obj_t *)QN_OBJ_TO_PTR(rhs);
    if (self->on_eq != nullptr) {
        self->on_eq(self);
    }
    return qn_obj_new_bool(op == QN_BINARY_OP_EQUAL ? self->id == other->id : self->id < other->id);
}

QN_DEFINE_CONST_OBJ_TYPE(probe_type, QN_QSTR_object, QN_TYPE_FLAG_EQ_ANY_TYPE, unary_op, probe_unary_op, binary_op,
                         probe_binary_op);
