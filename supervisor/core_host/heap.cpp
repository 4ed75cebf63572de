// The core's heap areas (py/qnhost.h) from the outer heap, and safe mode for an allocation outside a run.
#include "py/qnhost.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/safe_mode.h"

void *qn_host_heap_area_alloc(size_t size) {
    return port_malloc(size, false);
}

void qn_host_heap_area_free(void *area) {
    port_free(area);
}

void qn_host_fatal_alloc_outside_vm(void) {
    reset_into_safe_mode(SAFE_MODE_GC_ALLOC_OUTSIDE_VM);
}
