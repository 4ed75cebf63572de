// Host copies on the simulated board: the simulator's watched folder (sim/host_copy.h).
#include "platform/host_copy.h"
#include "sim/host_copy.h"

// Forwards the host-copy calls to the simulator with their arguments unchanged, and translates
// only the item kind between the two enums.
void host_copy_start(host_copy_notify_t notify) { sim_host_copy_start(notify); }
bool host_copy_next(char *name, size_t name_len, uint32_t *id, host_copy_kind_t *kind) {
    sim_host_copy_kind_t sim_kind;
    // Without a next item the function returns before writing *kind, so callers must check the
    // result first.
    if (!sim_host_copy_next(name, name_len, id, &sim_kind)) {
        return false;
    }
    *kind = sim_kind == SIM_HOST_COPY_FILE ? HOST_COPY_FILE : sim_kind == SIM_HOST_COPY_FOLDER ? HOST_COPY_FOLDER
                                                                                              : HOST_COPY_OTHER;
    return true;
}
int32_t host_copy_read(uint32_t id, uint32_t offset, void *buf, uint32_t len) {
    return sim_host_copy_read(id, offset, buf, len);
}
void host_copy_done(uint32_t id, bool copied) { sim_host_copy_done(id, copied); }
