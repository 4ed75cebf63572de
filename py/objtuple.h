// tuple: an immutable array of words stored inline, and the sequence helpers that list shares
// (slice bounds, lexicographic comparison). Relies on py/obj.h and py/runtime.h.
#pragma once
#include "py/obj.h"

qn_obj_t qn_obj_new_tuple(size_t n, const qn_obj_t *items);  // items null: zeroed, filled by the caller
void qn_obj_tuple_get(qn_obj_t self_in, size_t *len, qn_obj_t **items);

// The slots of tuple, shared with tuple-based types (named tuples); qn_obj_get_array recognises a
// tuple-like object by its iteration slot being qn_obj_tuple_getiter.
void qn_obj_tuple_print(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind);
qn_obj_t qn_obj_tuple_unary_op(qn_unary_op_t op, qn_obj_t self_in);
qn_obj_t qn_obj_tuple_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs);
qn_obj_t qn_obj_tuple_subscr(qn_obj_t self_in, qn_obj_t index, qn_obj_t value);
qn_obj_t qn_obj_tuple_getiter(qn_obj_t o, qn_obj_iter_buf_t *iter_buf);
QN_DECLARE_CONST_FUN_OBJ_2(qn_obj_tuple_count_obj);
QN_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(qn_obj_tuple_index_obj);

// Resolved bounds of a slice over a sequence of length len: items start, start + step, ... (count).
typedef struct _qn_seq_slice_t {
    qn_int_t start;
    qn_int_t stop;
    qn_int_t step;
    size_t count;
} qn_seq_slice_t;
void qn_seq_slice_indices(qn_obj_t slice, size_t len, qn_seq_slice_t *out);

// The unary operators of a mutable sequence of len items: truth and len; anything else (hash) is refused.
qn_obj_t qn_seq_mutable_unary_op(qn_unary_op_t op, size_t len);

// Removes the items of an extended slice s (any step but 1) from len items of itemsize bytes at items, keeping
// the others in order, in one pass; returns the new length.
size_t qn_seq_delete_extended_slice(byte *items, size_t len, size_t itemsize, const qn_seq_slice_t *s);

// Normalises an item index (negative counts from the end); out of range raises "<type> index out of range".
size_t qn_seq_item_index(const qn_obj_type_t *type, size_t len, qn_obj_t index);

// Bytes needed for n1 * n2 words; raises MemoryError when that cannot be represented.
size_t qn_seq_words_bytes(size_t n1, size_t n2);

// Lexicographic comparison of two sequences for LESS, MORE, LESS_EQUAL, MORE_EQUAL or EQUAL. Arrays are
// fetched anew after every item comparison, since Python __eq__/__lt__ may resize a list.
bool qn_seq_cmp(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs);

// Index of the first item equal to value within [start, stop) of the given sequence, or -1.
qn_int_t qn_seq_find(qn_obj_t seq, qn_obj_t value, size_t start, size_t stop);
// count and index shared by tuple and list.
qn_obj_t qn_seq_count(qn_obj_t seq, qn_obj_t value);
qn_obj_t qn_seq_index(const qn_obj_type_t *type, size_t n_args, const qn_obj_t *args);
