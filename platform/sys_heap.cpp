// The system heap: one TLSF allocator over the SRAM arena that sim/sram.h reserves, behind a lock.
#include "platform/sys_heap.h"
#include <pthread.h>
#include "platform/tlsf.h"
#include "sim/sram.h"

static pthread_mutex_t heap_lock = PTHREAD_MUTEX_INITIALIZER;
static tlsf_t heap;  // created on first use, under heap_lock

static tlsf_t locked_heap(void) {
    pthread_mutex_lock(&heap_lock);
    if (!heap) {
        heap = tlsf_create_with_pool(sim_sys_heap_arena(), sim_sys_heap_arena_size());
    }
    return heap;
}

void *sys_heap_malloc(size_t size) {
    void *p = tlsf_malloc(locked_heap(), size);
    pthread_mutex_unlock(&heap_lock);
    return p;
}

void *sys_heap_realloc(void *ptr, size_t size) {
    void *p = tlsf_realloc(locked_heap(), ptr, size);
    pthread_mutex_unlock(&heap_lock);
    return p;
}

void sys_heap_free(void *ptr) {
    if (!ptr) {
        return;
    }
    tlsf_free(locked_heap(), ptr);
    pthread_mutex_unlock(&heap_lock);
}

size_t sys_heap_usable_size(void *ptr) { return tlsf_block_size(ptr); }

bool sys_heap_contains(const void *ptr) {
    const char *arena = (const char *)sim_sys_heap_arena();
    return (const char *)ptr >= arena && (const char *)ptr < arena + sim_sys_heap_arena_size();
}
