// sim_pty_open_raw: a pseudo-terminal master whose other end carries bytes as a serial port does.
#include "sim/pty.h"
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

// Creates the master, then opens its other end just long enough to set the line mode; a failed
// step closes whatever is already open.
int sim_pty_open_raw(int open_flags, speed_t speed) {
    int fd = posix_openpt(O_RDWR | O_NOCTTY | open_flags);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    // This open needs the unlockpt above; O_NOCTTY keeps the terminal from becoming the process's
    // controlling one.
    int slave = open(ptsname(fd), O_RDWR | O_NOCTTY);
    struct termios raw;
    if (slave < 0 || tcgetattr(slave, &raw) != 0) {
        if (slave >= 0) {
            close(slave);
        }
        close(fd);
        return -1;
    }
    cfmakeraw(&raw);
    if (speed != 0) {
        cfsetspeed(&raw, speed);
    }
    tcsetattr(slave, TCSANOW, &raw);
    // The raw settings outlast this close because the master stays open.
    close(slave);
    return fd;
}
