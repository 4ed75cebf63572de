// sim_wait_until_us: host sleeps until the board's cycle counter has moved on far enough.
#include "sim/board_time.h"
#include <time.h>
#include "platform/kernel.h"

void sim_wait_until_us(uint64_t at_us) {
    for (uint64_t now = k_cycle_get_64(); now < at_us; now = k_cycle_get_64()) {
        uint64_t left = at_us - now;
        struct timespec ts = {(time_t)(left / 1000000), (long)(left % 1000000) * 1000};
        nanosleep(&ts, nullptr);
    }
}
