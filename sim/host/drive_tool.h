// `korvane-sim drive`: the drive's files from the PC, through the firmware's own block device and FAT
// library over the flash image, while no simulator runs on it.
#pragma once
#include "platform/fatfs/ff.h"
#include "sim/host/command_line.h"

// Runs the drive command of cl; returns the process's exit status.
int sim_drive_main(const sim_command_line_t *cl);

// Checks the mounted volume without changing it, printing each fault found; returns how many there were.
int sim_drive_check(FATFS *fs);
