// What every hardware-owning object's binding shares: the deinitialised error and the context-manager exit
// that deinitialises.
#pragma once
#include "py/obj.h"

// ValueError "Object has been deinitialized and can no longer be used. Create a new object."
QN_NORETURN void raise_deinited_error(void);

// __exit__(self, *exc_info): calls self.deinit() and returns None, so a with block releases the hardware
// also when an exception leaves it.
QN_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(default___exit___obj);
