// Waiting on the board's clock from the simulator's threads and models.
#pragma once
#include <stdint.h>

// Sleeps (on the host) until the board's clock, in microseconds since start, reaches at_us.
void sim_wait_until_us(uint64_t at_us);
