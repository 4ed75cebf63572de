// The simulated board's 4 MiB NOR flash chip, kept in a host image file (memory-mapped).
// Programming only clears bits; tests read statistics, inject faults and cut the power.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define SIM_FLASH_SIZE (4u * 1024u * 1024u)
#define SIM_FLASH_PAGE_SIZE (4096u)
#define SIM_FLASH_PAGE_COUNT (SIM_FLASH_SIZE / SIM_FLASH_PAGE_SIZE)
#define SIM_FLASH_ERASE_VALUE (0xFFu)

typedef enum {
    SIM_FLASH_OP_READ,
    SIM_FLASH_OP_PROGRAM,
    SIM_FLASH_OP_ERASE,
    SIM_FLASH_OP_KINDS,
} sim_flash_op_t;

typedef struct {
    uint32_t reads;
    uint32_t programs;          // program operations (any length)
    uint32_t erases;            // pages erased
    uint32_t bytes_programmed;
    uint32_t program_faults;    // bytes programmed while not erased
    uint32_t first_fault_addr;  // address of the first such byte (valid when program_faults > 0)
    uint32_t injected_failures; // operations failed on request
    uint32_t dropped;           // operations lost after a power cut
    uint32_t page_erases[SIM_FLASH_PAGE_COUNT];
} sim_flash_stats_t;

typedef struct {
    uint8_t *mem;  // the mapped image, SIM_FLASH_SIZE bytes
    int fd;
    sim_flash_stats_t stats;
    // Fault injection: the operation of kind k fails (once) when fail_countdown[k] reaches 1; 0 = off.
    uint32_t fail_countdown[SIM_FLASH_OP_KINDS];
    // Power cut: after this many more program/erase operations, the later ones are dropped. 0 = off.
    uint32_t power_countdown;
    bool power_cut;
} sim_flash_t;

// Opens (or creates, all erased) the image file; a shorter one grows, erased. Returns 0 or a negative errno
// (-EFBIG for a file larger than the chip, which is left as it is).
int sim_flash_open(sim_flash_t *flash, const char *path);
void sim_flash_close(sim_flash_t *flash);
bool sim_flash_is_open(const sim_flash_t *flash);

// All return 0 or a negative errno (-EINVAL for a range outside the chip or an unaligned erase,
// -EIO for an injected failure). After a power cut, program and erase do nothing and return 0.
int sim_flash_read(sim_flash_t *flash, uint32_t addr, void *dst, size_t len);
int sim_flash_program(sim_flash_t *flash, uint32_t addr, const void *src, size_t len);
int sim_flash_erase(sim_flash_t *flash, uint32_t addr, size_t len);

// Test controls.
void sim_flash_reset_stats(sim_flash_t *flash);
void sim_flash_fail_after(sim_flash_t *flash, sim_flash_op_t op, uint32_t n_ok);
void sim_flash_power_cut_after(sim_flash_t *flash, uint32_t n_ok);
void sim_flash_power_restore(sim_flash_t *flash);

// The board's chip, used by the flash map.
sim_flash_t *sim_flash_board(void);
// Opens the board's chip on the image file named by the simulator's options.
int sim_flash_board_open(void);
