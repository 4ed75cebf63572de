// Texts for error numbers: the message of an errno that has one, else its symbolic name.
#pragma once
#include "py/qnconfig.h"

// For an errno with a message ("No such file/directory") the message expanded into buf when len is at
// least its expanded size; otherwise, and for errnos without one, the interned name ("ENOENT"); null
// when the errno has neither.
const char *qn_common_errno_to_str(qn_int_t errno_val, char *buf, size_t len);
