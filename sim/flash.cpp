// Simulated NOR flash over a memory-mapped host image file; relies on POSIX file mapping and the
// simulator's options for the board's image path.
#include "sim/flash.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/sim_options.h"

// Maps the image file shared into memory, so that programming and erasing change the file itself.
// Program and erase check in a fixed order: chip open, range, injected failure, power cut, and
// only then touch the cells and statistics. Opening first closes what the struct holds, so a
// sim_flash_t must start with a null mem and an fd of -1, as here. No lock is taken in these
// functions.
static sim_flash_t board_flash = {nullptr, -1, {}, {}, 0, false};

sim_flash_t *sim_flash_board(void) {
    return &board_flash;
}

int sim_flash_board_open(void) {
    const char *path = sim_options.image_path != nullptr ? sim_options.image_path : SIM_DEFAULT_IMAGE_PATH;
    return sim_flash_open(&board_flash, path);
}

// mem and fd are set only after the mapping has succeeded, so a failed open leaves the chip
// closed.
int sim_flash_open(sim_flash_t *flash, const char *path) {
    sim_flash_close(flash);
    int fd = open(path, O_RDWR | O_CREAT, 0644);
    if (fd < 0) {
        return -errno;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        // errno is saved first because close() may change it.
        int err = -errno;
        close(fd);
        return err;
    }
    // st keeps the size from before ftruncate(); the fill below relies on that to tell old content
    // from new space.
    bool fresh = st.st_size == 0;
    // A larger file is not this chip's image: cutting it down would lose what it holds.
    if ((size_t)st.st_size > SIM_FLASH_SIZE) {
        close(fd);
        return -EFBIG;
    }
    if ((size_t)st.st_size != SIM_FLASH_SIZE && ftruncate(fd, SIM_FLASH_SIZE) != 0) {
        int err = -errno;
        close(fd);
        return err;
    }
    void *mem = mmap(nullptr, SIM_FLASH_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mem == MAP_FAILED) {
        int err = -errno;
        close(fd);
        return err;
    }
    flash->mem = (uint8_t *)mem;
    flash->fd = fd;
    // An empty file is erased whole. A 1 MiB image keeps its first MiB, and the 3 MiB after it are
    // set to the erase value.
    if (fresh) {
        memset(flash->mem, SIM_FLASH_ERASE_VALUE, SIM_FLASH_SIZE);
    } else if ((size_t)st.st_size < SIM_FLASH_SIZE) {
        // A short image grew with zeros; flash beyond it reads as erased.
        memset(flash->mem + st.st_size, SIM_FLASH_ERASE_VALUE, SIM_FLASH_SIZE - st.st_size);
    }
    sim_flash_reset_stats(flash);
    memset(flash->fail_countdown, 0, sizeof(flash->fail_countdown));
    flash->power_countdown = 0;
    flash->power_cut = false;
    return 0;
}

// Does nothing on a closed chip, since each resource is released only if held and then marked as
// gone.
void sim_flash_close(sim_flash_t *flash) {
    if (flash->mem != nullptr) {
        msync(flash->mem, SIM_FLASH_SIZE, MS_SYNC);
        munmap(flash->mem, SIM_FLASH_SIZE);
        flash->mem = nullptr;
    }
    if (flash->fd >= 0) {
        close(flash->fd);
        flash->fd = -1;
    }
}

bool sim_flash_is_open(const sim_flash_t *flash) {
    return flash->mem != nullptr;
}

// Compares against the space left instead of adding, so a huge len cannot wrap round. The end
// address itself passes only with len 0.
static bool in_range(uint32_t addr, size_t len) {
    return addr <= SIM_FLASH_SIZE && len <= SIM_FLASH_SIZE - addr;
}

// True when an injected failure hits this operation.
static bool injected_failure(sim_flash_t *flash, sim_flash_op_t op) {
    // With n_ok 2 the count starts at 3: two operations bring it to 1, the third brings it to 0
    // and fails, and 0 then means off. Calls rejected for their range do not count.
    uint32_t &count = flash->fail_countdown[op];
    if (count == 0) {
        return false;
    }
    if (--count == 0) {
        flash->stats.injected_failures++;
        return true;
    }
    return false;
}

// True when a modifying operation is lost to a power cut (this one included once the count runs out).
static bool lost_to_power_cut(sim_flash_t *flash) {
    // With a countdown of 2, the first operation leaves 1 and the second reaches 0 and sets the
    // cut, but both are still carried out. The third is the first one dropped.
    if (!flash->power_cut && flash->power_countdown != 0) {
        if (--flash->power_countdown == 0) {
            flash->power_cut = true;
        }
        return false;
    }
    if (flash->power_cut) {
        flash->stats.dropped++;
        return true;
    }
    return false;
}

// Reads ignore a power cut, so a test can see what the chip held when it struck.
int sim_flash_read(sim_flash_t *flash, uint32_t addr, void *dst, size_t len) {
    if (flash->mem == nullptr) {
        return -ENODEV;
    }
    if (!in_range(addr, len)) {
        return -EINVAL;
    }
    if (injected_failure(flash, SIM_FLASH_OP_READ)) {
        return -EIO;
    }
    flash->stats.reads++;
    memcpy(dst, flash->mem + addr, len);
    return 0;
}

int sim_flash_program(sim_flash_t *flash, uint32_t addr, const void *src, size_t len) {
    if (flash->mem == nullptr) {
        return -ENODEV;
    }
    if (!in_range(addr, len)) {
        return -EINVAL;
    }
    if (injected_failure(flash, SIM_FLASH_OP_PROGRAM)) {
        return -EIO;
    }
    // Comes after the injected failure, so an operation that fails on request does not use up a
    // step of the power countdown.
    if (lost_to_power_cut(flash)) {
        return 0;
    }
    flash->stats.programs++;
    flash->stats.bytes_programmed += len;
    const uint8_t *data = (const uint8_t *)src;
    uint8_t *cell = flash->mem + addr;
    for (size_t i = 0; i < len; i++) {
        // Programming 0xFF is a no-op on NOR; any other value over a programmed byte is a fault.
        if (data[i] != SIM_FLASH_ERASE_VALUE && cell[i] != SIM_FLASH_ERASE_VALUE) {
            // A fault is counted even if the byte written equals the one stored. The address is
            // kept for the first fault only, and programming goes on.
            if (flash->stats.program_faults == 0) {
                flash->stats.first_fault_addr = addr + i;
            }
            flash->stats.program_faults++;
        }
        // Bits can only go from 1 to 0: 0xF0 written over 0x3C leaves 0x30.
        cell[i] &= data[i];
    }
    return 0;
}

int sim_flash_erase(sim_flash_t *flash, uint32_t addr, size_t len) {
    if (flash->mem == nullptr) {
        return -ENODEV;
    }
    if (!in_range(addr, len) || addr % SIM_FLASH_PAGE_SIZE != 0 || len % SIM_FLASH_PAGE_SIZE != 0) {
        return -EINVAL;
    }
    if (injected_failure(flash, SIM_FLASH_OP_ERASE)) {
        return -EIO;
    }
    if (lost_to_power_cut(flash)) {
        return 0;
    }
    // Statistics count pages, not calls: erasing 8192 bytes at 0x3000 adds one each to pages 3 and
    // 4, and 2 to erases.
    for (uint32_t page = addr / SIM_FLASH_PAGE_SIZE; page < (addr + len) / SIM_FLASH_PAGE_SIZE; page++) {
        flash->stats.erases++;
        flash->stats.page_erases[page]++;
    }
    memset(flash->mem + addr, SIM_FLASH_ERASE_VALUE, len);
    return 0;
}

void sim_flash_reset_stats(sim_flash_t *flash) {
    memset(&flash->stats, 0, sizeof(flash->stats));
}

// Stores one more than n_ok because 0 means off; n_ok 0 makes the very next operation of this kind
// fail.
void sim_flash_fail_after(sim_flash_t *flash, sim_flash_op_t op, uint32_t n_ok) {
    flash->fail_countdown[op] = n_ok + 1;
}

void sim_flash_power_cut_after(sim_flash_t *flash, uint32_t n_ok) {
    // Zero cuts the power at once, since a countdown of 0 means off and would not lead to a cut.
    flash->power_cut = n_ok == 0;
    flash->power_countdown = n_ok;
}

// Later operations work again; those dropped meanwhile are not replayed.
void sim_flash_power_restore(sim_flash_t *flash) {
    flash->power_cut = false;
    flash->power_countdown = 0;
}
