// Test controls of the kernel clock: a virtual clock that moves only when asked, for exact and
// repeatable tests of time-outs, timers and delayed work.
#pragma once
#include <stdbool.h>
#include <stdint.h>
#include "platform/kernel.h"

// Virtual: the clock stands still (continuing from the current uptime) until sim_clock_advance().
// Back to real time: the uptime goes on from the virtual time, so it never runs backwards.
void sim_clock_set_virtual(bool is_virtual);
bool sim_clock_is_virtual(void);

// Moves the virtual clock forward by `ticks`, stopping at every deadline on the way in order:
// due timers fire (each in interrupt context) and threads whose time-out expired are woken.
// Before the clock moves on, every thread woken in a step is given time to run until it waits
// again or ends (bounded by the settle time below), so what a woken thread does at a given tick
// has happened before the next deadline is processed and before this returns.
// Ignored on the real clock. Not to be called with interrupts masked.
void sim_clock_advance(k_ticks_t ticks);
// The longest real time one sim_clock_advance() waits for woken threads in total (default 2000 ms).
void sim_clock_set_settle_ms(uint32_t ms);

// Waits (up to `real_ms` of real time) until the thread is blocked in a kernel wait; true if it is.
// Lets a test know a thread has started its timed wait before the test advances the clock.
bool sim_thread_wait_blocked(k_tid_t thread, uint32_t real_ms);
