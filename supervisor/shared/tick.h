// The supervisor's clock (milliseconds over the port's 1/1024-s raw ticks) and the counted 1-ms tick
// that feeds periodic work into the background queue. Relies on supervisor/port.h.
#pragma once
#include <stdint.h>

// Milliseconds since start: raw ticks x 1000 / 1024, rounded down.
uint64_t supervisor_ticks_ms64(void);
// Its low 32 bits, for intervals that may wrap.
uint32_t supervisor_ticks_ms32(void);
// The clock in 1/32768 s: raw ticks x 32 + subticks.
uint64_t _get_raw_subticks(void);

// Counted: the tick runs while more users have enabled it than disabled it. Any thread.
void supervisor_enable_tick(void);
void supervisor_disable_tick(void);
// The timer's expiry work, in interrupt context, every millisecond while enabled.
void supervisor_tick(void);
// The periodic work the tick queues, on the main thread.
void supervisor_background_tick(void *unused);

// The subsystems' share of the tick, provided by the face library supervisor/faces/tick_work.cpp: work on
// every tick (interrupt context) and in the tick's background run (main thread).
void supervisor_tick_work(void);
void supervisor_tick_background_work(void);
