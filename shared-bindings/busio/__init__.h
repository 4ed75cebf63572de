// The busio module, and the buffer slicing its transfer methods share.
#pragma once
#include "py/obj.h"

// The byte range of items [start, end) of a buffer-protocol object (readable or writable as flags say),
// bounds normalised as for slices; returns the byte length and sets *data.
size_t busio_buffer_slice(qn_obj_t buffer, qn_uint_t flags, qn_int_t start, qn_int_t end, uint8_t **data);

// The checks every transfer method makes first: the deinitialised error, then RuntimeError "Function
// requires lock" without the lock.
void busio_check_deinited(bool deinited);
void busio_check_lock(bool has_lock);
