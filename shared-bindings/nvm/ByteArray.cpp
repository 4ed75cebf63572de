// nvm.ByteArray: length, truth, item and slice reads and writes (step 1 only), and the nvm module.
#include "shared-bindings/nvm/ByteArray.h"
#include "py/argcheck.h"
#include "py/objarray.h"
#include "py/objmemoryview.h"
#include "py/objbytearray.h"
#include "py/objmodule.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// Makes the port's non-volatile bytes look like a fixed-length Python sequence. The object holds
// no data, only its type, so each length, read and write goes to the port. One subscript function
// handles both single items and slices, and both kinds of write pass through the same helper,
// which turns a refusal by the port into an exception.
const nvm_bytearray_obj_t common_hal_mcu_nvm_obj = {{&nvm_bytearray_type}};

static qn_obj_t nvm_bytearray_unary_op(qn_unary_op_t op, qn_obj_t self_in) {
    return qn_seq_mutable_unary_op(op, common_hal_nvm_bytearray_get_length((const nvm_bytearray_obj_t *)QN_OBJ_TO_PTR(self_in)));
}

static void write_or_raise(const nvm_bytearray_obj_t *self, uint32_t start, const uint8_t *values, uint32_t len) {
    if (!common_hal_nvm_bytearray_set_bytes(self, start, values, len)) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("Unable to write to nvm."));
    }
}

// One entry point serves three operations, told apart by value: null asks for deletion, the
// sentinel asks for a read, and anything else is the object to store. These marks must be tested
// before value is used as an object.
static qn_obj_t nvm_bytearray_subscr(qn_obj_t self_in, qn_obj_t index, qn_obj_t value) {
    if (value == QN_OBJ_NULL) {
        return QN_OBJ_NULL;  // deleting items is not supported
    }
    const nvm_bytearray_obj_t *self = (const nvm_bytearray_obj_t *)QN_OBJ_TO_PTR(self_in);
    uint32_t len = common_hal_nvm_bytearray_get_length(self);
    if (qn_obj_is_type(index, &qn_type_slice)) {
        qn_seq_slice_t slice;
        qn_seq_slice_indices(index, len, &slice);
        // With step 1 the selected bytes lie side by side, so a start and a count describe them
        // and one port call moves them all.
        if (slice.step != 1) {
            qn_raise_NotImplementedError(QN_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
        }
        uint32_t count = (uint32_t)slice.count;
        if (value == QN_OBJ_SENTINEL) {
            // The result is created first and filled through its own writable buffer, which avoids
            // a temporary copy.
            qn_obj_t result = qn_obj_new_bytearray(count, nullptr);
            qn_buffer_info_t out;
            qn_get_buffer_raise(result, &out, QN_BUF_WRITE);
            common_hal_nvm_bytearray_get_bytes(self, (uint32_t)slice.start, count, (uint8_t *)out.buf);
            return result;
        }
        // Lists, for example, are turned away here; the code below needs a raw buffer.
        if (!qn_obj_is_type(value, &qn_type_array) && !qn_obj_is_type(value, &qn_type_bytearray) &&
            !qn_obj_is_type(value, &qn_type_memoryview) && !qn_obj_is_type(value, &qn_type_bytes)) {
            qn_raise_NotImplementedError(QN_ERROR_TEXT("array/bytes required on right side"));
        }
        qn_buffer_info_t src;
        qn_get_buffer_raise(value, &src, QN_BUF_READ);
        size_t itemsize = qn_array_itemsize(src.typecode);
        // Lengths are compared in items, not bytes: four 2-byte items have len 8, and 8 / 2 = 4
        // matches a slice of 4, only to fail the item size test below. The area cannot grow or
        // shrink, so a mismatch raises.
        if (src.len / itemsize != count) {
            qn_raise_ValueError(QN_ERROR_TEXT("Slice and value different lengths."));
        }
        if (itemsize != 1) {
            qn_raise_ValueError(QN_ERROR_TEXT("Array values should be single bytes."));
        }
        write_or_raise(self, (uint32_t)slice.start, (const uint8_t *)src.buf, count);
        return qn_const_none;
    }
    size_t i = qn_get_index(self->base.type, len, index, false);
    if (value == QN_OBJ_SENTINEL) {
        uint8_t byte_value;
        common_hal_nvm_bytearray_get_bytes(self, (uint32_t)i, 1, &byte_value);
        return QN_OBJ_NEW_SMALL_INT(byte_value);
    }
    // The range is checked before narrowing to a byte; otherwise 256 would be stored as 0 and -1
    // as 255.
    uint8_t byte_value = (uint8_t)qn_arg_validate_int_range(qn_obj_get_int(value), 0, 255, QN_QSTR_bytes);
    write_or_raise(self, (uint32_t)i, &byte_value, 1);
    return qn_const_none;
}

QN_DEFINE_CONST_OBJ_TYPE(nvm_bytearray_type, QN_QSTR_ByteArray, QN_TYPE_FLAG_NONE, unary_op, nvm_bytearray_unary_op,
                         subscr, nvm_bytearray_subscr);

static const qn_rom_map_elem_t nvm_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_nvm)},
    {QN_ROM_QSTR(QN_QSTR_ByteArray), QN_ROM_PTR(&nvm_bytearray_type)},
};
QN_DEFINE_MODULE(qn_module_nvm, nvm_module_globals_table);
