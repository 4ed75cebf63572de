// Named arguments of native functions that take keywords: positional values and keywords gathered
// into one slot per parameter name. Relies on py/map.h for the keyword map.
#pragma once
#include "py/map.h"
#include "py/obj.h"

// Fills out[i] for names[i]: the first n_args from args in order (at most n_positional of them), the
// rest from kw_args by name; a parameter not given is null. Raises TypeError for too many positional
// values, an unknown keyword, or a parameter given both ways.
void qn_arg_take_named(size_t n_args, const qn_obj_t *args, const qn_map_t *kw_args, const uint16_t *names,
                       size_t n_names, size_t n_positional, qn_obj_t *out);
