// The outer heap: a TLSF pool over the SRAM the firmware leaves free, with the system heap as fallback.
// Relies on sim/sram.h for the region, platform/sys_heap.h for the system heap and printk for the log.
#include "supervisor/port_heap.h"
#include <string.h>
#include "platform/kernel.h"
#include "platform/sys_heap.h"
#include "platform/tlsf.h"
#include "platform/board_memory.h"

// Regions below this size are not worth a pool.
#define MIN_REGION_SIZE 1024
// The largest block the pool must manage: all of the board's SRAM.
#define MAX_MANAGED_SIZE 532480
static_assert(MAX_MANAGED_SIZE <= TLSF_MAX_POOL_SIZE, "TLSF classes must reach the whole SRAM");

static tlsf_t heap;  // NULL while no pool exists
static size_t valid_pool_count;
static size_t tlsf_bytes_in_use;
// Where the pool lies: a block belongs to TLSF exactly when it lies in here; every other block came from
// the system heap, whether no pool exists or port_malloc fell back to it.
static const char *pool_start;
static const char *pool_end;

static bool in_tlsf_pool(const void *ptr) {
    return heap && (const char *)ptr >= pool_start && (const char *)ptr < pool_end;
}

void port_heap_init(void) {
    void *region;
    size_t size;
    board_ram_heap_region(&region, &size);
    char *start = (char *)region;
    char *end = start + size;
    if (size < MIN_REGION_SIZE) {
        printk("Skipping region because the linker filled it up.\n");
        return;
    }
    void *probe = sys_heap_malloc(32);
    sys_heap_free(probe);
    if ((char *)probe >= start && (char *)probe < end) {
        printk("Skipping region because Zephyr malloc is within bounds\n");
        return;
    }
    printk("Init heap at %p - %p with size %d\n", start, end, (int)size);
    if (size > MAX_MANAGED_SIZE || !(heap = tlsf_create_with_pool(start, size))) {
        printk("Heap creation failed at %p; trying the next region\n", start);
        return;
    }
    pool_start = start;
    pool_end = end;
    valid_pool_count++;
}

void *port_malloc(size_t size, bool dma_capable) {
    if (heap) {
        void *p = tlsf_malloc(heap, size);
        if (p) {
            tlsf_bytes_in_use += tlsf_block_size(p);
            return p;
        }
    }
    return sys_heap_malloc(size);
}

void port_free(void *ptr) {
    if (!ptr) {
        return;
    }
    if (in_tlsf_pool(ptr)) {
        tlsf_bytes_in_use -= tlsf_block_size(ptr);
        tlsf_free(heap, ptr);
    } else {
        sys_heap_free(ptr);
    }
}

// A block that cannot grow where it is moves to the other allocator, so realloc succeeds whenever
// port_malloc of the new size would.
void *port_realloc(void *ptr, size_t size, bool dma_capable) {
    if (!ptr) {
        return port_malloc(size, dma_capable);
    }
    if (size == 0) {
        port_free(ptr);
        return NULL;
    }
    size_t old_size;
    void *moved;
    if (in_tlsf_pool(ptr)) {
        old_size = tlsf_block_size(ptr);
        void *p = tlsf_realloc(heap, ptr, size);
        if (p) {
            tlsf_bytes_in_use += tlsf_block_size(p) - old_size;
            return p;
        }
        moved = sys_heap_malloc(size);
    } else {
        void *p = sys_heap_realloc(ptr, size);
        if (p || !heap) {
            return p;
        }
        old_size = sys_heap_usable_size(ptr);
        moved = tlsf_malloc(heap, size);
        if (moved) {
            tlsf_bytes_in_use += tlsf_block_size(moved);
        }
    }
    if (moved) {
        memcpy(moved, ptr, old_size < size ? old_size : size);
        port_free(ptr);
    }
    return moved;
}

size_t port_heap_get_largest_free_size(void) {
    if (!heap) {
        return 65536;
    }
    struct largest {
        static void walker(void *ptr, size_t size, int used, void *user) {
            size_t *max = (size_t *)user;
            if (!used && size > *max) {
                *max = size;
            }
        }
    };
    size_t max_free = 0;
    tlsf_walk_pool(tlsf_get_pool(heap), largest::walker, &max_free);
    return tlsf_fit_size(heap, max_free);
}
