// The simulated board's GPIO lines, electrically: what the firmware configures and drives on each line,
// what the parts of the world (buttons, LEDs) do to it, and the level that results. A line whose level
// changes reports the edge to the firmware's interrupt handler (in interrupt context) and to observers.
#pragma once
#include <stdbool.h>
#include <stdint.h>

typedef enum : uint8_t { SIM_PULL_NONE, SIM_PULL_UP, SIM_PULL_DOWN } sim_pull_t;
// What one side does to a line: nothing, a strong low, a strong high.
typedef enum : uint8_t { SIM_DRIVE_NONE, SIM_DRIVE_LOW, SIM_DRIVE_HIGH } sim_drive_t;

typedef struct {
    bool output;
    bool open_drain;  // an output that drives only low
    bool connected;   // false: the pad is disconnected (neither input nor output)
    sim_pull_t pull;
} sim_gpio_mode_t;

// Controllers and lines as in the board description (genhdr/board_dt.h).
bool sim_gpio_line_exists(unsigned controller, unsigned line);

// The firmware's side.
void sim_gpio_configure(unsigned controller, unsigned line, sim_gpio_mode_t mode);
void sim_gpio_write(unsigned controller, unsigned line, bool high);
// The line's level as the input buffer sees it: a strong driver wins, then a pull; a floating line reads
// low, and a line two sides drive against each other (contention) reads low and is counted.
bool sim_gpio_read(unsigned controller, unsigned line);
typedef void (*sim_gpio_edge_isr_t)(unsigned controller, unsigned line, bool level);
void sim_gpio_set_edge_isr(sim_gpio_edge_isr_t isr);
// Which edges of a line raise the interrupt (none at first): a line nobody listens to raises nothing.
void sim_gpio_set_edge_interest(unsigned controller, unsigned line, bool rising, bool falling);

// The world's side.
void sim_gpio_external_drive(unsigned controller, unsigned line, sim_drive_t drive);
void sim_gpio_external_pull(unsigned controller, unsigned line, sim_pull_t pull);
// Called (on whichever thread changed it) with the new level of a line each time it changes.
typedef void (*sim_gpio_observer_t)(void *ctx, unsigned controller, unsigned line, bool level);
void sim_gpio_observe(unsigned controller, unsigned line, sim_gpio_observer_t fn, void *ctx);
// How many times a line has been driven both ways at once.
unsigned sim_gpio_contentions(void);
