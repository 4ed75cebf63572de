// The console primitives the interpreter reads and prints through, a face of the core: on the board the
// supervisor's console provides them (supervisor/console_hal/, the interrupt character in
// supervisor/shared/serial.cpp); host programs link their own.
#pragma once
#include "py/qnconfig.h"

void qn_hal_stdout_tx_str(const char *str);
void qn_hal_stdout_tx_strn(const char *str, size_t len);
// Writes str with a \r inserted before every \n that is not already preceded by \r within this call.
void qn_hal_stdout_tx_strn_cooked(const char *str, size_t len);

// Waits for one byte typed at the console, running background callbacks and raising a pending
// exception while it waits. Once the console's input has ended for good (a one-shot run's standard input
// closed) and nothing typed waits, every read is CTRL-D, which the line editor reports as end of input.
int qn_hal_stdin_rx_chr(void);
// The same wait for a byte, for stream reads: -1 once the input has ended and nothing waits (no byte is
// made up).
int qn_hal_stdin_rx_byte_or_end(void);
// Of the stream poll events asked for (QN_STREAM_POLL_RD, _WR), those the console can meet now: readable
// when typed bytes wait; never writable; QN_STREAM_POLL_HUP once its input has ended and is drained.
uintptr_t qn_hal_stdio_poll(uintptr_t poll_flags);

// The byte that, received while code runs, schedules KeyboardInterrupt instead of being delivered;
// -1 for none (the initial value).
void qn_hal_set_interrupt_char(int c);
// An exception is pending for the interpreter.
bool qn_hal_is_interrupted(void);
