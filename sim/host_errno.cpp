// Host errors to the board's numbers through their names: the host's name of a number (glibc's
// strerrorname_np) looked up in the board's list, so neither table is written out twice.
#include "sim/host_errno.h"
#include <string.h>
#include "platform/errno_codes.h"

namespace {
struct board_error {
    const char *name;
    int number;
};
#define KV_BOARD_ERROR(name, number) {#name, number},
const board_error board_errors[] = {KV_ERRNO_LIST(KV_BOARD_ERROR)};
#undef KV_BOARD_ERROR
}  // namespace

int sim_board_errno(int host_errno) {
    const char *name = strerrorname_np(host_errno);
    if (name != nullptr) {
        if (strcmp(name, "EWOULDBLOCK") == 0) {
            return EAGAIN;
        }
        for (const board_error &e : board_errors) {
            if (strcmp(e.name, name) == 0) {
                return e.number;
            }
        }
    }
    return EIO;
}
