// The core's heap areas (py/qnhost.h) from the outer heap, safe mode for an allocation outside a run, and
// no observer of collections.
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

void qn_host_collection_observed(void) {}
