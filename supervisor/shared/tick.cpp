// The supervisor tick: the enable count, the per-millisecond expiry work and the periodic work it
// queues. Relies on the port's timer and clock (supervisor/port.h) and the background queue.
#include "supervisor/shared/tick.h"
#include "platform/kernel.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"

static background_callback_t tick_callback;
static uint32_t tick_enable_count;  // changed only with interrupts masked

uint64_t _get_raw_subticks(void) {
    uint8_t subticks;
    uint64_t ticks = port_get_raw_ticks(&subticks);
    return ticks * 32 + subticks;
}

uint64_t supervisor_ticks_ms64(void) {
    return port_get_raw_ticks(nullptr) * 1000 / 1024;
}

uint32_t supervisor_ticks_ms32(void) {
    return (uint32_t)supervisor_ticks_ms64();
}

void supervisor_background_tick(void *unused) {
    port_start_background_tick();
    port_background_tick();
    supervisor_tick_background_work();
    port_finish_background_tick();
}

void supervisor_tick(void) {
    supervisor_tick_work();
    // A tick that arrives while the last one still waits to run costs nothing: the record is queued once.
    background_callback_add(&tick_callback, supervisor_background_tick, nullptr);
}

void supervisor_enable_tick(void) {
    unsigned int key = irq_lock();
    if (tick_enable_count == 0) {
        port_enable_tick();
    }
    tick_enable_count++;
    irq_unlock(key);
}

void supervisor_disable_tick(void) {
    unsigned int key = irq_lock();
    if (tick_enable_count > 0) {
        tick_enable_count--;
    }
    if (tick_enable_count == 0) {
        port_disable_tick();
    }
    irq_unlock(key);
}
