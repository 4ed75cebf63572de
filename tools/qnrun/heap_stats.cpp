// Peak heap sampling for qnrun: the link wraps gc_collect (-Wl,--wrap=_Z10gc_collectv), so every collection,
// whether from a failed allocation or gc.collect(), samples before it (used is highest then) and after it
// (an area may be added or released). Relies on py/gc.h.
#include <stdio.h>
#include "py/gc.h"
#include "tools/qnrun/heap_stats.h"

static bool enabled;
static size_t peak_total;
static size_t peak_used;

void heap_stats_enable(void) {
    enabled = true;
}

void heap_stats_sample(void) {
    if (!enabled) {
        return;
    }
    gc_info_t info;
    gc_info(&info);
    if (info.total > peak_total) {
        peak_total = info.total;
    }
    if (info.used > peak_used) {
        peak_used = info.used;
    }
}

void heap_stats_report(void) {
    heap_stats_sample();
    fprintf(stderr, "heap-stats: peak total %zu bytes, peak used %zu bytes\n", peak_total, peak_used);
}

// The linker's names for the wrapped C++ function gc_collect() (mangled _Z10gc_collectv).
extern "C" void __real__Z10gc_collectv(void);

extern "C" void __wrap__Z10gc_collectv(void) {
    heap_stats_sample();
    __real__Z10gc_collectv();
    heap_stats_sample();
}
