// Outer heap placeholder over the host allocator, until the TLSF pools over simulated SRAM exist.
#include "supervisor/port_heap.h"
#include <stdlib.h>

void port_heap_init(void) {}
void *port_malloc(size_t size, bool dma_capable) { return malloc(size); }
void port_free(void *ptr) { free(ptr); }
void *port_realloc(void *ptr, size_t size, bool dma_capable) { return realloc(ptr, size); }
size_t port_heap_get_largest_free_size(void) { return 65536; }
