// The RTOS's general-purpose allocator (what the firmware knows as malloc/realloc/free): a fixed arena in SRAM.
// Named apart from the host's malloc, which the host program and the sanitizers keep using.
#pragma once
#include <stddef.h>

// NULL when the arena has no room; size 0 gives NULL. Safe to call from any thread.
void *sys_heap_malloc(size_t size);
// NULL ptr allocates; size 0 frees and returns NULL; on failure the block is left as it was.
void *sys_heap_realloc(void *ptr, size_t size);
void sys_heap_free(void *ptr);  // ignores NULL
// Usable bytes of a block (at least what was asked for).
size_t sys_heap_usable_size(void *ptr);
// Whether ptr lies in the arena.
bool sys_heap_contains(const void *ptr);
