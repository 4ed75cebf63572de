// The board's RAM regions on the simulated board: the heap part of the simulated SRAM.
#include "platform/board_memory.h"
#include "sim/sram.h"

void board_ram_heap_region(void **start, size_t *size) {
    sim_sram_heap_region(start, size);
}
