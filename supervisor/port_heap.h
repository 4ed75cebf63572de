// The outer heap: memory that outlives an interpreter run (TLSF pools over SRAM, else the RTOS allocator).
#pragma once
#include <stddef.h>

void port_heap_init(void);
void *port_malloc(size_t size, bool dma_capable);
void port_free(void *ptr);
void *port_realloc(void *ptr, size_t size, bool dma_capable);
size_t port_heap_get_largest_free_size(void);
