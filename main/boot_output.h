// boot_out.txt, the record of the last boot's console output. Relies on the internal filesystem.
#pragma once
#include <stddef.h>

// Rewrites /boot_out.txt with text unless it already holds exactly that; failures are ignored.
void boot_output_write_if_changed(const char *text, size_t len);
