// The port's reset face: which run mode the board starts in after the next reset, and the reset itself.
// Each port provides these (ports/<port>/supervisor/port_reset.cpp).
#pragma once

// The next reset starts the board normally: boot.py and the code file run (no safe mode, no bootloader).
void port_select_normal_run_mode_on_next_reset(void);

// Writes back the internal filesystem's cache and restarts the processor; the flash is kept.
[[noreturn]] void port_reset(void);
