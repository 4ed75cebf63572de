// The console output primitives the interpreter prints through. The supervisor's console provides
// them; until it does, weak host versions write to the process's standard output.
#pragma once
#include "py/qnconfig.h"

void qn_hal_stdout_tx_str(const char *str);
void qn_hal_stdout_tx_strn(const char *str, size_t len);
// Writes str with a \r inserted before every \n that is not already preceded by \r within this call.
void qn_hal_stdout_tx_strn_cooked(const char *str, size_t len);
