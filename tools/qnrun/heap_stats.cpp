// Peak heap sampling for qnrun: the collector's observer (py/qnhost.h, in place of the face library
// kv_face_collection_observer) sees every collection, whether from a failed allocation or gc.collect(), as it
// starts (used is highest then) and after it ends (an area may be added or released). Relies on py/gc.h.
#include <stdio.h>
#include "py/gc.h"
#include "py/qnhost.h"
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
    // The light count: this runs around every collection, and the full gc_info would show in the times.
    size_t total, used;
    gc_usage(&total, &used);
    if (total > peak_total) {
        peak_total = total;
    }
    if (used > peak_used) {
        peak_used = used;
    }
}

void heap_stats_report(void) {
    heap_stats_sample();
    fprintf(stderr, "heap-stats: peak total %zu bytes, peak used %zu bytes\n", peak_total, peak_used);
}

void qn_host_collection_observed(void) {
    heap_stats_sample();
}
