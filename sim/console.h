// The simulator's console: the terminal it was started from, in raw mode while the board runs, or a
// pseudo-terminal that serial terminal programs open as they would the board's port. Also the
// simulator's quit request, since the console is where the user asks to quit.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

// Takes a typed byte; false when it has no room now (the byte is offered again).
typedef bool (*sim_console_receiver_t)(uint8_t byte);

// Makes a pseudo-terminal the console instead of the terminal (call before sim_console_init) and prints
// its path on stdout. Across a simulated reset the same one is kept. False (after saying why) on failure.
bool sim_console_use_pty(void);
// The board's console device reaches nothing (before sim_console_init): no input, output dropped. With
// --pty the console reaches the pseudo-terminal over USB instead.
void sim_console_detach(void);
// On a pseudo-terminal: a program has it open. The terminal counts as always there.
bool sim_console_connected(void);
// Puts a terminal on stdin in raw mode (restored on every exit, signals included). In batch mode (a
// one-shot run) the terminal keeps its modes, end of input only ends input, and the first SIGINT is
// Ctrl-C for the board.
void sim_console_init(bool batch);
// Starts reading input, once the firmware is ready for it: what is typed before waits in the terminal,
// and end of input cannot end the board before it has come up. Later calls do nothing.
void sim_console_start_input(void);
// Gives the calling thread a signal stack of its own, so that even overflowing its stack puts the terminal back.
void sim_console_guard_thread(void);
// Puts the terminal back as it was found; may be called again, and from a signal handler.
void sim_console_restore(void);
// Writes bytes to the terminal as they are (line ends are the caller's).
void sim_console_write(const char *data, size_t len);
// Bytes typed go to rx; NULL restores the default, under which Ctrl-C quits and other bytes are dropped.
void sim_console_set_receiver(sim_console_receiver_t rx);
// A byte the receiver always takes (-1: none); it overtakes bytes that wait for room, which are then dropped.
void sim_console_set_wanted_char(int c);
// A one-shot run's standard input has reached its end (what was read before it is delivered first).
bool sim_console_input_ended(void);

// Asks the simulator to end with this exit status; safe in a signal handler. The first request wins.
void sim_console_request_quit(int status);
// Asks the simulator to reset the board as its reset button does; safe in a signal handler.
void sim_console_request_reset(void);
// Blocks until a quit is requested (Ctrl-C by default, end of input, SIGINT, SIGTERM, SIGHUP); returns the
// status, SIM_CONSOLE_RESET when a reset was asked for instead, or SIM_CONSOLE_EVENT after handing the
// board a forwarded Ctrl-C (call again).
#define SIM_CONSOLE_RESET (-2)
#define SIM_CONSOLE_EVENT (-3)
int sim_console_wait_for_quit(void);
