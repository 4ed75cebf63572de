// What the supervisor needs from the port: start-up, the clock, the main thread's sleep and wake-up,
// and the hooks around background work. Each port provides these (ports/<port>/supervisor/).
#pragma once
#include <stdbool.h>
#include <stdint.h>
#include "supervisor/shared/safe_mode.h"

// Start-up: lowers the main thread's priority and creates (does not start) the supervisor tick's timer.
// Returns the safe-mode reason the port detected.
safe_mode_t port_init(void);

// The raw tick of 1/1024 s since start; *subticks (if not null) gets the 1/32768-s step within it (0-31).
uint64_t port_get_raw_ticks(uint8_t *subticks);

// Starts and stops the 1-ms timer that calls supervisor_tick(); the counting is the supervisor's.
void port_enable_tick(void);
void port_disable_tick(void);

// Main thread: requests a wake-up `ticks` raw ticks from now; the earliest request before a sleep wins.
void port_interrupt_after_ticks(uint64_t ticks);
// Main thread: sleeps until woken or the requested deadline; ends at once when a wake-up was posted
// since the previous sleep. Every sleep needs its own deadline request.
void port_idle_until_interrupt(void);
// Any thread or interrupt handler.
void port_wake_main_task(void);
void port_wake_main_task_from_isr(void);
// A plain sleep that runs no background work; negative counts as 0.
void port_task_sleep_ms(int32_t ms);

// The word in RAM that start-up code leaves alone: it survives a reset (not a power loss).
uint32_t port_get_saved_word(void);
void port_set_saved_word(uint32_t value);
// The boot button was pressed since the last call.
bool port_boot_button_pressed(void);

// Hooks around background work; empty on this board.
void port_background_task(void);
void port_start_background_tick(void);
void port_background_tick(void);
void port_finish_background_tick(void);
