// The TLS library's allocator: its archives are linked with calloc and free renamed to these, so its buffers
// (about 33 KiB per connection) come from the board's outer heap as they would on the board.
#include <stdint.h>
#include <string.h>
#include "supervisor/port_heap.h"

extern "C" void *kv_tls_calloc(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) {
        return nullptr;
    }
    size_t bytes = count * size;
    void *p = port_malloc(bytes == 0 ? 1 : bytes, false);
    if (p != nullptr) {
        memset(p, 0, bytes);
    }
    return p;
}

extern "C" void kv_tls_free(void *p) {
    port_free(p);
}
