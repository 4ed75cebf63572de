// Options of the simulated board chosen on the simulator's command line, for the devices that need them.
#pragma once

typedef struct {
    const char *image_path;  // the flash image file
    const char *log_path;    // where the RTOS log goes; NULL: the default
} sim_options_t;

#define SIM_DEFAULT_IMAGE_PATH "korvane-flash.img"

// Set by the host program before the firmware starts; defaults until then.
extern sim_options_t sim_options;
