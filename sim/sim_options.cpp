// The simulator's option record, with the defaults a board started without options has.
#include "sim/sim_options.h"

sim_options_t sim_options = {SIM_DEFAULT_IMAGE_PATH, nullptr};
