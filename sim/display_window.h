// The live window (SDL2) showing a panel's glass, scaled up, redrawn after every completed refresh.
#pragma once

struct sim_display_panel;

// Opens the window on its own thread; false after saying why on stderr (no display to open it on).
bool sim_display_window_start(sim_display_panel *panel);
void sim_display_window_redraw(void);
