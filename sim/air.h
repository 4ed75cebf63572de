// The air around the simulated board: the world file's access points, which the board's radio
// (sim/board/wifi_radio.cpp) scans and joins, and the hosts table the board's resolver reads.
#pragma once
#include "sim/world_file.h"

// The world's access points and hosts (the description must outlive the board).
void sim_air_start(const sim_world_t *world);
// Which of several boards on this PC this one is (0-252, default 0): it gets address 127.0.K.(2 + index)
// on every network (the next free one when another live board holds that), and its unique ID and MAC
// address differ from the other boards' in their last byte.
void sim_air_set_board_index(unsigned index);
