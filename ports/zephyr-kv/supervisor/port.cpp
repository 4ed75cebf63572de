// The port's clock, 1-ms tick timer and main-thread sleep over the RTOS: raw ticks of 1/1024 s from the
// kernel uptime, a k_timer for the supervisor tick and a k_event to wake the main thread.
#include "supervisor/port.h"
#include "platform/board_memory.h"
#include "platform/boot_button.h"
#include "platform/kernel.h"
#include "supervisor/shared/tick.h"

#define MAIN_NEEDED_EVENT (1u)
// The 1-ms supervisor tick in kernel ticks.
#define TICK_PERIOD_KERNEL_TICKS (10)

static void _tick_function(struct k_timer *timer);

// Usable before port_init() too: both start out as their static initialisers.
static struct k_timer tick_timer = Z_TIMER_INITIALIZER(tick_timer, _tick_function, nullptr);
static struct k_event main_needed = Z_EVENT_INITIALIZER(main_needed);
// The earliest wake-up requested since the last sleep, as a time-out and as a time point to compare.
static k_timeout_t next_timeout = K_FOREVER;
static k_timepoint_t next_timepoint = {UINT64_MAX};

static void _tick_function(struct k_timer *timer) {
    supervisor_tick();
}

// Once, at start-up, before anything enables the tick.
safe_mode_t port_init(void) {
    k_thread_priority_set(k_current_get(), 14);
    k_timer_init(&tick_timer, _tick_function, nullptr);
    return SAFE_MODE_NONE;
}

uint64_t port_get_raw_ticks(uint8_t *subticks) {
    uint64_t all_subticks = (uint64_t)k_uptime_ticks() * 32768 / CONFIG_SYS_CLOCK_TICKS_PER_SEC;
    if (subticks != nullptr) {
        *subticks = (uint8_t)(all_subticks % 32);
    }
    return all_subticks / 32;
}

void port_enable_tick(void) {
    k_timer_start(&tick_timer, K_TICKS(TICK_PERIOD_KERNEL_TICKS), K_TICKS(TICK_PERIOD_KERNEL_TICKS));
}

void port_disable_tick(void) {
    k_timer_stop(&tick_timer);
}

void port_interrupt_after_ticks(uint64_t ticks) {
    // ticks x 10000 / 1024 without overflowing for any 64-bit count.
    uint64_t kernel_ticks = ticks / 1024 * CONFIG_SYS_CLOCK_TICKS_PER_SEC +
                            ticks % 1024 * CONFIG_SYS_CLOCK_TICKS_PER_SEC / 1024;
    k_timeout_t timeout = K_TIMEOUT_ABS_TICKS(k_uptime_ticks() + (int64_t)kernel_ticks);
    k_timepoint_t timepoint = sys_timepoint_calc(timeout);
    if (sys_timepoint_cmp(timepoint, next_timepoint) < 0) {
        next_timepoint = timepoint;
        next_timeout = timeout;
    }
}

void port_idle_until_interrupt(void) {
    k_event_wait(&main_needed, MAIN_NEEDED_EVENT, false, next_timeout);
    k_event_clear(&main_needed, MAIN_NEEDED_EVENT);
    next_timeout = K_FOREVER;
    next_timepoint = sys_timepoint_calc(K_FOREVER);
}

void port_wake_main_task(void) {
    k_event_post(&main_needed, MAIN_NEEDED_EVENT);
}

void port_wake_main_task_from_isr(void) {
    k_event_post(&main_needed, MAIN_NEEDED_EVENT);
}

void port_task_sleep_ms(int32_t ms) {
    k_msleep(ms < 0 ? 0 : ms);
}

uint32_t port_get_saved_word(void) {
    return *board_noinit_word();
}

void port_set_saved_word(uint32_t value) {
    *board_noinit_word() = value;
}

bool port_boot_button_pressed(void) {
    return boot_button_pressed();
}

void port_background_task(void) {
}

void port_start_background_tick(void) {
}

void port_background_tick(void) {
}

void port_finish_background_tick(void) {
}
