// Bringing one interpreter up over the host's memory and taking it down again, in the one order every
// host uses. Relies on the collector, the frame stack, the stack guard and the state set-up.
#include "py/interpreter.h"
#include <string.h>
#include "py/gc.h"
#include "py/pystack.h"
#include "py/qnstate.h"
#include "py/stackctrl.h"

static qn_interp_parts_t started_parts;

void qn_interp_start(const qn_interp_config_t *config) {
    if (config->clear_state) {
        memset(&qn_state_ctx, 0, sizeof(qn_state_ctx));
    }
    qn_stack_set_top(config->stack_top);
    qn_stack_set_limit(config->stack_limit);
    if (config->pystack != nullptr) {
        qn_pystack_init(config->pystack, (byte *)config->pystack + config->pystack_size);
    }
    gc_init(config->heap, (byte *)config->heap + config->heap_size);
    if (config->parts == QN_INTERP_FULL) {
        qn_init();
    } else if (config->parts == QN_INTERP_QSTR) {
        qstr_init();
    }
    started_parts = config->parts;
}

void qn_interp_stop(void) {
    bool heap_alive = qn_state_ctx.mem.gc_last_free_area != nullptr;
    if (started_parts == QN_INTERP_FULL) {
        if (heap_alive) {
            gc_sweep_all();  // finalisers release what the program left open, while the state still holds
        }
        qn_deinit();
    }
    qstr_reset();
    if (heap_alive) {
        gc_deinit();
    }
}
