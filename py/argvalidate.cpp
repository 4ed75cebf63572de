// Validators of native functions' argument values (ranges, lengths, indexes, exact types, bytes-like
// data), with the messages a user sees. Relies on py/argcheck.h, the number conversions and the raise helpers.
#include <assert.h>
#include "py/argcheck.h"
#include "py/runtime.h"

// Checks argument values of native functions and turns a failed check into the Python exception a
// user sees. A validator takes the value together with the argument's name and hands back the
// accepted or converted value, so a caller can check and assign in one expression. A refused value
// leaves through a raise, which does not return; the return statements after the tests rely on
// that. Number and length checks raise ValueError, index checks IndexError, and type checks
// TypeError.
qn_int_t qn_arg_validate_int(qn_int_t i, qn_int_t required_i, qstr arg_name) {
    if (i != required_i) {
        qn_raise_ValueError_varg(QN_ERROR_TEXT("%q must be %d"), arg_name, (int)required_i);
    }
    return i;
}

qn_int_t qn_arg_validate_int_min(qn_int_t i, qn_int_t min, qstr arg_name) {
    if (i < min) {
        qn_raise_ValueError_varg(QN_ERROR_TEXT("%q must be >= %d"), arg_name, (int)min);
    }
    return i;
}

// Both ends are allowed: with min 0 and max 255, 255 passes and 256 raises with the text "must be
// 0-255".
qn_int_t qn_arg_validate_int_range(qn_int_t i, qn_int_t min, qn_int_t max, qstr arg_name) {
    if (i < min || i > max) {
        qn_raise_ValueError_varg(QN_ERROR_TEXT("%q must be %d-%d"), arg_name, (int)min, (int)max);
    }
    return i;
}

size_t qn_arg_validate_length(size_t len, size_t required, qstr arg_name) {
    if (len != required) {
        qn_raise_ValueError_varg(QN_ERROR_TEXT("%q length must be %d"), arg_name, (int)required);
    }
    return len;
}

size_t qn_arg_validate_length_min(size_t len, size_t min, qstr arg_name) {
    if (len < min) {
        qn_raise_ValueError_varg(QN_ERROR_TEXT("%q length must be >= %d"), arg_name, (int)min);
    }
    return len;
}

size_t qn_arg_validate_length_max(size_t len, size_t max, qstr arg_name) {
    if (len > max) {
        qn_raise_ValueError_varg(QN_ERROR_TEXT("%q length must be <= %d"), arg_name, (int)max);
    }
    return len;
}

size_t qn_arg_validate_length_range(size_t len, size_t min, size_t max, qstr arg_name) {
    if (len < min || len > max) {
        qn_raise_ValueError_varg(QN_ERROR_TEXT("%q length must be %d-%d"), arg_name, (int)min, (int)max);
    }
    return len;
}

// max is the last valid index, not the length: for 4 items a caller passes 0 and 3. Negative
// indexes are not wrapped, so -1 raises when min is 0.
qn_int_t qn_arg_validate_index_range(qn_int_t index, qn_int_t min, qn_int_t max, qstr arg_name) {
    if (index < min || index > max) {
        qn_raise_msg_varg(&qn_type_IndexError, QN_ERROR_TEXT("%q out of range"), arg_name);
    }
    return index;
}

// The types whose values may be immediate words rather than heap objects.
[[maybe_unused]] static bool is_immediate_type(const qn_obj_type_t *type) {
    return type == &qn_type_bool || type == &qn_type_int || type == &qn_type_str || type == &qn_type_NoneType ||
           type == &qn_type_float;
}

static qstr type_name_of(qn_obj_t obj) {
    return (qstr)qn_obj_get_type(obj)->name;
}

qn_obj_t qn_arg_validate_type(qn_obj_t obj, const qn_obj_type_t *type, qstr arg_name) {
    // A type with immediate values is a caller's mistake here; int and float have converting
    // validators below. With NDEBUG the assert vanishes and takes the helper's uses with it, hence
    // the helper's maybe_unused mark.
    assert(!is_immediate_type(type));
    if (!qn_obj_is_type(obj, type)) {
        qn_raise_TypeError_varg(QN_ERROR_TEXT("%q must be of type %q, not %q"), arg_name, (qstr)type->name,
                                type_name_of(obj));
    }
    return obj;
}

qn_obj_t qn_arg_validate_type_or_none(qn_obj_t obj, const qn_obj_type_t *type, qstr arg_name) {
    assert(!is_immediate_type(type));
    // None passes through unchanged, so the caller must test for it before using the result as an
    // instance of type.
    if (obj != qn_const_none && !qn_obj_is_type(obj, type)) {
        qn_raise_TypeError_varg(QN_ERROR_TEXT("%q must be of type %q or %q, not %q"), arg_name, (qstr)type->name,
                                (qstr)QN_QSTR_None, type_name_of(obj));
    }
    return obj;
}

qn_int_t qn_arg_validate_type_int(qn_obj_t obj, qstr arg_name) {
    qn_int_t value;
    // The conversion decides what counts as an int and reports refusal by returning false; value
    // is read only after it succeeds.
    if (!qn_obj_get_int_maybe(obj, &value)) {
        qn_raise_TypeError_varg(QN_ERROR_TEXT("%q must be of type %q, not %q"), arg_name, (qstr)QN_QSTR_int,
                                type_name_of(obj));
    }
    return value;
}

qn_float_t qn_arg_validate_type_float(qn_obj_t obj, qstr arg_name) {
    qn_float_t value;
    if (!qn_obj_get_float_maybe(obj, &value)) {
        qn_raise_TypeError_varg(QN_ERROR_TEXT("%q must be of type %q, not %q"), arg_name, (qstr)QN_QSTR_float,
                                type_name_of(obj));
    }
    return value;
}

qn_float_t qn_arg_validate_obj_float_non_negative(qn_obj_t obj, qn_float_t default_for_null, qstr arg_name) {
    // Null stands for an argument that was not given. The default takes the same sign test below,
    // so a negative default raises as well.
    qn_float_t value = obj == QN_OBJ_NULL ? default_for_null : qn_arg_validate_type_float(obj, arg_name);
    if (!(value >= (qn_float_t)0)) {  // NaN is refused too
        qn_raise_ValueError_varg(QN_ERROR_TEXT("%q must be >= %d"), arg_name, 0);
    }
    return value;
}

void qn_arg_error_invalid(qstr arg_name) {
    qn_raise_ValueError_varg(QN_ERROR_TEXT("Invalid %q"), arg_name);
}

const byte *qn_bytes_like_arg(qn_obj_t o, size_t *len) {
    // Tested before the buffer request, so a str gets this message whether or not its text could
    // be read as a buffer.
    if (qn_obj_is_str(o)) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("a bytes-like object is required, not '%s'"),
                          qn_obj_get_type_str(o));
    }
    qn_buffer_info_t info;
    // Raises when o offers no readable buffer, in which case *len stays unwritten.
    qn_get_buffer_raise(o, &info, QN_BUF_READ);
    *len = info.len;
    // Nothing is copied here: the pointer refers to the buffer o supplied, so o must stay alive
    // and keep its size while the bytes are in use.
    return (const byte *)info.buf;
}
