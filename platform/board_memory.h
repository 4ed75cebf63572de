// The board's RAM as the linker leaves it: the region after the firmware's static data that the outer
// heap may take, as the linker's end-of-data and end-of-RAM symbols give it on the board, and the
// not-initialised section.
#pragma once
#include <stddef.h>
#include <stdint.h>

void board_ram_heap_region(void **start, size_t *size);
// The first word of the RAM that start-up code does not initialise (kept across a reset).
volatile uint32_t *board_noinit_word(void);
// The main thread's stack: its lowest address and its size.
void board_main_stack(void **start, size_t *size);
// The arena of the RTOS's general-purpose allocator (platform/sys_heap.h).
void board_sys_heap_arena(void **start, size_t *size);
