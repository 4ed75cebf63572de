// Arguments of the data modules' functions: refusing unknown keywords, fetching an argument given by
// position or keyword, and bytes-like data. Relies on py/map.h.
#pragma once
#include "py/obj.h"

// Raises TypeError "unexpected keyword argument '%q'" for any key not among the n allowed names.
void qn_kw_check(const qn_map_t *kw_args, const uint16_t *allowed, size_t n_allowed);
// args[i] when there are more than i positional arguments, else the keyword argument name, else null.
qn_obj_t qn_kw_arg(size_t n_args, const qn_obj_t *args, size_t i, qn_map_t *kw_args, qstr name);
// The bytes of a bytes-like object (any buffer but a str, whose bytes are text); TypeError otherwise.
const byte *qn_bytes_like_arg(qn_obj_t o, size_t *len);
