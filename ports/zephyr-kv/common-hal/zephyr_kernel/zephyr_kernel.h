// Driver results (negative errno values) as Python exceptions.
#pragma once

// Nothing for 0; otherwise names the error on the debug console and raises OSError with errno -err.
void raise_zephyr_error(int err);
