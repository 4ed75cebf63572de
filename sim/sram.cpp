// Simulated SRAM: a memfd mapped at the board's fixed address, handed across exec for simulated resets.
// Relies on Linux (memfd_create, MAP_FIXED_NOREPLACE) and the environment to pass the descriptor.
#include "sim/sram.h"
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Names the descriptor of the memory across an exec; removed once adopted so no child inherits it.
static const char HANDOVER_ENV[] = "KORVANE_SRAM_FD";

static pthread_once_t sram_once = PTHREAD_ONCE_INIT;
static int sram_fd = -1;
static bool sram_adopted = false;

// The descriptor handed over by the previous process, or -1 when there is none fit to use.
static int take_handed_over_fd(void) {
    const char *text = getenv(HANDOVER_ENV);
    if (!text) {
        return -1;
    }
    char *end;
    long fd = strtol(text, &end, 10);
    unsetenv(HANDOVER_ENV);
    struct stat st;
    if (*text == '\0' || *end != '\0' || fd < 0 || fstat((int)fd, &st) != 0 ||
        st.st_size != SIM_SRAM_SIZE) {
        return -1;
    }
    fcntl((int)fd, F_SETFD, FD_CLOEXEC);
    return (int)fd;
}

extern "C" void __asan_init(void) __attribute__((weak));  // present only in sanitized programs

uintptr_t sim_sram_base_address(void) {
    return __asan_init != nullptr ? (uintptr_t)0x10000000 : (uintptr_t)0x20000000;
}

[[noreturn]] static void fail(const char *what) {
    fprintf(stderr, "korvane-sim: cannot set up the simulated SRAM at %#lx: %s: %s\n", (unsigned long)SIM_SRAM_BASE,
            what, strerror(errno));
    exit(1);
}

static void map_sram(void) {
    sram_fd = take_handed_over_fd();
    sram_adopted = sram_fd >= 0;
    if (!sram_adopted) {
        sram_fd = memfd_create("korvane-sram", MFD_CLOEXEC);
        if (sram_fd < 0 || ftruncate(sram_fd, SIM_SRAM_SIZE) != 0) {
            fail("memfd");
        }
    }
    void *want = (void *)SIM_SRAM_BASE;
    void *got = mmap(want, SIM_SRAM_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED_NOREPLACE, sram_fd, 0);
    if (got == MAP_FAILED) {
        fail("mmap");
    }
    if (got != want) {  // kernels before 4.17 take the flag as a mere hint
        errno = EEXIST;
        fail("mmap");
    }
    if (sram_adopted) {
        memset(got, 0, SIM_NOINIT_OFFSET);  // everything below the noinit RAM starts cleared, as after reset
    }
}

void sim_sram_init(void) { pthread_once(&sram_once, map_sram); }

bool sim_sram_survived_reset(void) {
    sim_sram_init();
    return sram_adopted;
}

void sim_sram_hand_over(void) {
    sim_sram_init();
    char text[16];
    snprintf(text, sizeof text, "%d", sram_fd);
    fcntl(sram_fd, F_SETFD, 0);
    setenv(HANDOVER_ENV, text, 1);
}

uint8_t *sim_sram_base(void) {
    sim_sram_init();
    return (uint8_t *)SIM_SRAM_BASE;
}

void *sim_noinit_ram(void) { return sim_sram_base() + SIM_NOINIT_OFFSET; }
size_t sim_noinit_ram_size(void) { return SIM_NOINIT_SIZE; }
void *sim_main_stack(void) { return sim_sram_base() + SIM_MAIN_STACK_OFFSET; }
size_t sim_main_stack_size(void) { return SIM_MAIN_STACK_SIZE; }
void *sim_sys_heap_arena(void) { return sim_sram_base() + SIM_SYS_HEAP_OFFSET; }
size_t sim_sys_heap_arena_size(void) { return KV_SYS_HEAP_SIZE; }

void sim_sram_heap_region(void **start, size_t *size) {
    *start = sim_sram_base() + SIM_HEAP_REGION_OFFSET;
    *size = SIM_HEAP_REGION_SIZE;
}
