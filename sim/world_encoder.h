// The world's rotary encoders (sim/world_file.h's [[encoder]] parts) on the board's lines.
#pragma once
#include "sim/world_file.h"

// Wires the encoders (which must outlive the board) to their lines at rest and starts their timed turns.
bool sim_world_encoders_start(const sim_world_encoder_t *encoders, size_t n);
// A control line "turn NAME STEPS": true when it was one for an encoder (then carried out before returning).
bool sim_world_encoder_control(const char *line);
