// The board's RAM regions on the simulated board: the heap part and the noinit part of the simulated SRAM.
#include "platform/board_memory.h"
#include "sim/sram.h"

void board_ram_heap_region(void **start, size_t *size) {
    sim_sram_heap_region(start, size);
}

volatile uint32_t *board_noinit_word(void) {
    return (volatile uint32_t *)sim_noinit_ram();
}

void board_main_stack(void **start, size_t *size) {
    *start = sim_main_stack();
    *size = sim_main_stack_size();
}

void board_sys_heap_arena(void **start, size_t *size) {
    *start = sim_sys_heap_arena();
    *size = sim_sys_heap_arena_size();
}
