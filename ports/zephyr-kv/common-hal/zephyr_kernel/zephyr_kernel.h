// Turning a driver's negative errno into the Python exception the port raises for it.
#pragma once

// Nothing for 0; otherwise names the error on the debug console and raises OSError(-err).
void raise_zephyr_error(int err);
