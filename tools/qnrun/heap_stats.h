// Peak Python-heap figures of one qnrun run (--heap-stats): sampled around every collection and at exit.
// Relies on py/gc.h's gc_info.
#pragma once
#include <stddef.h>

// Starts sampling (every collection from now on is seen).
void heap_stats_enable(void);
// Takes one sample now (no-op unless enabled).
void heap_stats_sample(void);
// Prints the peaks to stderr as "heap-stats: peak total N bytes, peak used M bytes".
void heap_stats_report(void);
