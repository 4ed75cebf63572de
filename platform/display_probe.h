// The board's display probe: the firmware says when a display refresh has completed, so that a debug
// probe can take a picture of the panel then (the simulator's PNG and window). Nothing on a real board.
#pragma once

void display_probe_refresh_completed(void);
