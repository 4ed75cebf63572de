// The flash image file a simulator works on: opened once, locked against every other simulator for as long
// as this one (and its simulated resets) lives, and checked to be a flash image before the board touches it.
#pragma once

enum {
    SIM_IMAGE_CREATE = 1,     // a missing file becomes a new, erased image
    SIM_IMAGE_FORMAT = 2,     // a file that is not a flash image is erased instead of refused
    SIM_IMAGE_SHARED = 4,     // only read: other readers may hold it too, no simulator may
    SIM_IMAGE_TEMPORARY = 8,  // path is ignored: a fresh image that goes with the process
};

// Claims the image at path and points the board's flash at it. Returns 0, or SIM_EXIT_CANNOT_RUN after
// saying why on stderr. After a simulated reset the image claimed before is kept, without new checks.
int sim_image_claim(const char *path, unsigned flags);
