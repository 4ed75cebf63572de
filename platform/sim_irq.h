// Simulated interrupts: devices of the simulated board raise them here; handlers run in interrupt
// context (holding the lock that irq_lock() takes), one at a time, on the interrupt thread.
#pragma once
#include <stdbool.h>
#include <stdint.h>

typedef void (*sim_isr_t)(void *arg);

// Queues the handler for the interrupt thread and returns; handlers run in the order raised.
// 0, or -ENOMEM when the queue is full and the caller cannot wait for room (it is a handler itself).
int sim_irq_raise(sim_isr_t isr, void *arg);
// Runs the handler now on the calling thread, in interrupt context (waiting while another
// thread has interrupts masked). For tests and for devices that signal synchronously.
void sim_irq_run(sim_isr_t isr, void *arg);
// Waits (up to `real_ms` of real time) until every raised handler has run; true if they have.
bool sim_irq_wait_idle(uint32_t real_ms);
