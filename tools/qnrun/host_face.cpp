// qnrun's side of the core's host face (py/qnhost.h, in place of the board's supervisor/core_host/): the
// board's outer heap, background queue, entropy and line editor, with collections observed by the heap
// statistics (tools/qnrun/heap_stats.cpp).
#include <stdio.h>
#include <stdlib.h>
#include "platform/entropy.h"
#include "py/qnhost.h"
#include "shared/readline/readline.h"
#include "supervisor/port.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/background_callback.h"
#include "tools/qnrun/heap_stats.h"

void *qn_host_heap_area_alloc(size_t size) {
    return port_malloc(size, false);
}

void qn_host_heap_area_free(void *area) {
    port_free(area);
}

// No run loop here to reset into safe mode: the fault ends the program.
void qn_host_fatal_alloc_outside_vm(void) {
    fprintf(stderr, "qnrun: heap allocation while no interpreter runs\n");
    abort();
}

void qn_host_wake_main_thread(void) {
    port_wake_main_task_from_isr();
}

void qn_host_background_work(void) {
    background_callback_run_all();
}

void qn_host_collection_observed(void) {
    heap_stats_sample();
}

void qn_host_random_bytes(void *buf, size_t len) {
    sys_rand_get(buf, len);
}

int qn_host_readline(vstr_t *line, const char *prompt) {
    return readline(line, prompt);
}
