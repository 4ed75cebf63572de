// The system heap: one TLSF allocator over the board's arena for it (platform/board_memory.h), behind a lock.
#include "platform/sys_heap.h"
#include <pthread.h>
#include "platform/board_memory.h"
#include "platform/tlsf.h"

// Allocating, resizing and freeing each take the lock, create the allocator if it is the first
// use, make one TLSF call and unlock; the size and range queries take no lock.
static pthread_mutex_t heap_lock = PTHREAD_MUTEX_INITIALIZER;
static tlsf_t heap;  // created on first use, under heap_lock

// Returns with heap_lock held, so the caller must unlock it after its TLSF call.
static tlsf_t locked_heap(void) {
    pthread_mutex_lock(&heap_lock);
    if (!heap) {
        void *arena;
        size_t size;
        board_sys_heap_arena(&arena, &size);
        heap = tlsf_create_with_pool(arena, size);
    }
    return heap;
}

void *sys_heap_malloc(size_t size) {
    void *p = tlsf_malloc(locked_heap(), size);
    pthread_mutex_unlock(&heap_lock);
    return p;
}

void *sys_heap_realloc(void *ptr, size_t size) {
    // When the block has to move, its contents are copied with the lock held, so other threads
    // wait meanwhile.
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

// Reads only the header in front of ptr; null gives 0.
size_t sys_heap_usable_size(void *ptr) { return tlsf_block_size(ptr); }

bool sys_heap_contains(const void *ptr) {
    void *arena;
    size_t size;
    board_sys_heap_arena(&arena, &size);
    // The end is exclusive: the address just past the arena is outside.
    return (const char *)ptr >= (const char *)arena && (const char *)ptr < (const char *)arena + size;
}
