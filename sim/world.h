// The parts wired to the simulated board (sim/world_file.h): LEDs whose transitions are recorded, buttons
// pressed and encoders turned at given times of the board's clock or through the control FIFO, serial peers.
#pragma once

// Reads the world file (the default world when path is NULL) and wires its parts to the GPIO lines;
// fresh_start (a power-on rather than a reset) starts the record file afresh. False after saying on
// stderr why the file is refused ("PATH:LINE: reason").
bool sim_world_start(const char *path, bool fresh_start);
