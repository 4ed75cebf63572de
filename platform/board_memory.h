// The board's RAM as the linker leaves it: the region after the firmware's static data that the outer
// heap may take, as the linker's end-of-data and end-of-RAM symbols give it on the board.
#pragma once
#include <stddef.h>

void board_ram_heap_region(void **start, size_t *size);
