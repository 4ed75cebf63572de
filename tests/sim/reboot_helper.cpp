// Helper program for the simulated-reset test: boots three times through sys_reboot and checks after each
// restart that the noinit RAM kept its bytes, the rest of SRAM was cleared, the arguments are the same,
// the reset cause is a software reset and no descriptor leaked. Exit status 0 when all held.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include "platform/hwinfo.h"
#include "platform/reboot.h"
#include "sim/reboot.h"
#include "sim/sram.h"

namespace {

struct Noinit {
    uint32_t magic;
    uint32_t boots;
    uint32_t open_fds;
    uint8_t pattern[SIM_NOINIT_SIZE - 12];
};
static_assert(sizeof(Noinit) == SIM_NOINIT_SIZE, "fills the noinit RAM exactly");

constexpr uint32_t MAGIC = 0x4b4f5256;
constexpr uint32_t BOOTS = 3;

uint32_t count_open_fds() {
    DIR *d = opendir("/proc/self/fd");
    uint32_t n = 0;
    while (readdir(d)) {
        n++;
    }
    closedir(d);
    return n;
}

int fail(const char *what) {
    fprintf(stderr, "reboot helper: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3 || strcmp(argv[1], "first") != 0 || strcmp(argv[2], "second arg") != 0) {
        return fail("the arguments changed");
    }
    sim_reboot_init(argc, argv, nullptr, RESET_POR);
    Noinit *state = static_cast<Noinit *>(sim_noinit_ram());
    uint32_t cause = 0;
    hwinfo_get_reset_cause(&cause);
    uint8_t *sram = sim_sram_base();
    if (!sim_sram_survived_reset()) {
        if (cause != RESET_POR) {
            return fail("first start is not a power-on reset");
        }
        for (size_t i = 0; i < SIM_SRAM_SIZE; i++) {
            if (sram[i] != 0) {
                return fail("SRAM does not start zeroed");
            }
        }
        state->magic = MAGIC;
        state->boots = 0;
        state->open_fds = count_open_fds();
        for (size_t i = 0; i < sizeof state->pattern; i++) {
            state->pattern[i] = (uint8_t)(i * 7 + 1);
        }
    } else {
        if (cause != RESET_SOFTWARE) {
            return fail("restart is not a software reset");
        }
        if (state->magic != MAGIC) {
            return fail("noinit RAM lost");
        }
        for (size_t i = 0; i < sizeof state->pattern; i++) {
            if (state->pattern[i] != (uint8_t)(i * 7 + 1)) {
                return fail("noinit RAM changed");
            }
        }
        for (size_t i = 0; i < SIM_NOINIT_OFFSET; i++) {
            if (sram[i] != 0) {
                return fail("SRAM outside the noinit RAM was not cleared");
            }
        }
        if (count_open_fds() != state->open_fds) {
            return fail("a descriptor leaked across the restart");
        }
    }
    if (++state->boots == BOOTS) {
        printf("ok after %u starts\n", (unsigned)state->boots);
        return 0;
    }
    memset(sram, 0xee, SIM_NOINIT_OFFSET);  // all of this must be gone after the restart
    sys_reboot(SYS_REBOOT_COLD);
}
