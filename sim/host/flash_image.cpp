// Claiming the flash image: one descriptor, opened at power-on and inherited across simulated resets, holds
// an flock on the file; its size and its drive area's first block tell a flash image from any other file.
// Relies on POSIX files and flock, and on the simulator's options and SRAM (which says power-on or reset).
#include "sim/host/flash_image.h"
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/flash_map.h"
#include "sim/flash.h"
#include "sim/host/command_line.h"
#include "sim/sim_options.h"
#include "sim/sram.h"

// Names the claimed image's descriptor across the exec of a simulated reset.
static const char IMAGE_FD_ENV[] = "KORVANE_SIM_IMAGE_FD";

static int say(const char *fmt, const char *path, const char *why) {
    fputs("korvane-sim: ", stderr);
    fprintf(stderr, fmt, path, why);
    fputc('\n', stderr);
    return SIM_EXIT_CANNOT_RUN;
}

static int inherited_image(void) {
    const char *env = getenv(IMAGE_FD_ENV);
    if (env == nullptr || !sim_sram_survived_reset()) {
        return -1;
    }
    char *end;
    long fd = strtol(env, &end, 10);
    return *env != '\0' && *end == '\0' && fd >= 0 && fcntl((int)fd, F_GETFD) >= 0 ? (int)fd : -1;
}

static int temporary_image(void) {
    const char *dir = getenv("TMPDIR");
    char name[4096];
    snprintf(name, sizeof name, "%s/korvane-run-XXXXXX", dir && *dir ? dir : "/tmp");
    int fd = mkstemp(name);
    if (fd >= 0) {
        unlink(name);  // the image goes with the last descriptor
    }
    return fd;
}

typedef enum { IMAGE_BLANK, IMAGE_ERASED, IMAGE_WITH_VOLUME, IMAGE_FOREIGN } image_kind_t;

// Blank: an empty file (new). Erased: a flash image whose drive area was never written. A file of another
// size, or whose drive area starts with neither erased flash nor a boot sector, is no flash image.
static image_kind_t image_kind(int fd, off_t size) {
    if (size == 0) {
        return IMAGE_BLANK;
    }
    uint8_t block[512];
    if (size != (off_t)SIM_FLASH_SIZE || pread(fd, block, sizeof block, FLASH_AREA_KORVY_OFFSET) != sizeof block) {
        return IMAGE_FOREIGN;
    }
    if (block[510] == 0x55 && block[511] == 0xAA) {
        return IMAGE_WITH_VOLUME;
    }
    for (uint8_t b : block) {
        if (b != SIM_FLASH_ERASE_VALUE) {
            return IMAGE_FOREIGN;
        }
    }
    return IMAGE_ERASED;
}

// Checks a newly opened image and says what the board will do with it. Returns 0 or the exit status.
static int check_image(int fd, const char *path, unsigned flags) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return say("cannot read the flash image '%s': %s", path, strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return say("the flash image '%s' is not a regular file%s", path, "");
    }
    image_kind_t kind = image_kind(fd, st.st_size);
    bool board = (flags & SIM_IMAGE_CREATE) != 0;
    if (kind == IMAGE_FOREIGN && (flags & SIM_IMAGE_FORMAT)) {
        if (ftruncate(fd, 0) != 0) {
            return say("cannot erase the flash image '%s': %s", path, strerror(errno));
        }
        fprintf(stderr, "korvane-sim: formatting '%s': erased; the board makes a fresh drive as it starts\n", path);
        return 0;
    }
    if (kind == IMAGE_FOREIGN) {
        char why[160];
        snprintf(why, sizeof why, "%lld bytes, where a flash image holds %u with a drive at %#x",
                 (long long)st.st_size, (unsigned)SIM_FLASH_SIZE, (unsigned)FLASH_AREA_KORVY_OFFSET);
        say("'%s' is not a flash image (%s)", path, why);
        if (board) {
            fputs("korvane-sim: --format erases it and starts a fresh drive\n", stderr);
        }
        return SIM_EXIT_CANNOT_RUN;
    }
    if (kind != IMAGE_WITH_VOLUME && !board) {
        return say("the flash image '%s' holds no drive yet%s", path, " (boot the board on it once)");
    }
    if (kind != IMAGE_WITH_VOLUME && !(flags & SIM_IMAGE_TEMPORARY)) {
        fprintf(stderr, "korvane-sim: '%s' holds no drive yet: the board makes one with the starter files\n", path);
    }
    return 0;
}

int sim_image_claim(const char *path, unsigned flags) {
    static char fd_path[32];
    int fd = inherited_image();
    if (fd < 0) {
        bool temporary = (flags & SIM_IMAGE_TEMPORARY) != 0;
        if (temporary) {
            path = "a temporary image";
        }
        fd = temporary ? temporary_image() : open(path, O_RDWR | ((flags & SIM_IMAGE_CREATE) ? O_CREAT : 0), 0644);
        if (fd < 0 && errno == ENOENT && !(flags & SIM_IMAGE_CREATE)) {
            say("cannot open the flash image '%s': %s", path, strerror(errno));
            fputs("korvane-sim: booting the board on it once makes it\n", stderr);
            return SIM_EXIT_CANNOT_RUN;
        }
        if (fd < 0) {
            return say("cannot open the flash image '%s': %s", path, strerror(errno));
        }
        if (flock(fd, ((flags & SIM_IMAGE_SHARED) ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
            int err = errno;
            close(fd);
            return err == EWOULDBLOCK
                       ? say("the flash image '%s' is in use by another simulator%s", path, " (quit it first)")
                       : say("cannot lock the flash image '%s': %s", path, strerror(err));
        }
        int status = check_image(fd, path, flags);
        if (status != 0) {
            close(fd);
            return status;
        }
        char text[16];
        snprintf(text, sizeof text, "%d", fd);
        setenv(IMAGE_FD_ENV, text, 1);
    }
    // The board's flash opens the file again through this descriptor; the lock stays with the descriptor.
    snprintf(fd_path, sizeof fd_path, "/proc/self/fd/%d", fd);
    sim_options.image_path = fd_path;
    return 0;
}
