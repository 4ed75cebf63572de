// libFuzzer target: the internal drive's start-up over a journal page and a scratch page from the fuzzer.
// Whatever they hold, the start-up must change at most one data page, and only into the scratch page's
// copy, leave everything else alone, and change nothing more when it runs again after another reset.
// The flash layer's source is included so that its state can be reset between inputs.
#include "ports/zephyr-kv/supervisor/internal_flash.cpp"

#include <stdio.h>
#include <unistd.h>

#include <vector>

#include "sim/flash.h"

#define AREA_OFFSET 0x181000u
#define AREA_SIZE 0x27F000u
#define PAGE SIM_FLASH_PAGE_SIZE
#define SCRATCH (AREA_OFFSET + AREA_SIZE - PAGE)
#define JOURNAL (SCRATCH - PAGE)

// Input: a control byte, then the journal page, then the scratch page (both padded with erased bytes).
// Control bits let short inputs carry a well-formed record: 1 fixes the last record's own checksum,
// 2 its copy checksum, 4 makes its page a data page.
enum { FIX_SELF = 1, FIX_COPY = 2, FIX_PAGE = 4 };

static sim_flash_t *flash;
static std::vector<uint8_t> base;

// A reset: the flash layer forgets everything, the chip keeps its contents.
static void reset_board(void) {
    free_cache();
    port_free(_row_flags);
    _row_flags = nullptr;
    filesystem_area = nullptr;
    _journal_page_address = NO_JOURNAL;
    _current_page_address = -1;
    _dirty = false;
}

static void fix_up_last_record(uint8_t control, uint32_t data_pages) {
    uint8_t *journal = flash->mem + JOURNAL;
    int last = -1;
    for (uint32_t i = 0; i < PAGE / JOURNAL_SLOT_SIZE; i++) {
        if (!is_erased(journal + i * JOURNAL_SLOT_SIZE, JOURNAL_SLOT_SIZE)) {
            last = (int)i;
        }
    }
    if (last < 0) {
        return;
    }
    journal_record_t record;
    memcpy(&record, journal + last * JOURNAL_SLOT_SIZE, sizeof record);
    if (control & FIX_PAGE) {
        record.page = record.page % data_pages * PAGE;
    }
    if (control & FIX_COPY) {
        record.copy_check = checksum(0, flash->mem + SCRATCH, PAGE);
    }
    if (control & FIX_SELF) {
        record.self_check = checksum(0, &record, offsetof(journal_record_t, self_check));
    }
    memcpy(journal + last * JOURNAL_SLOT_SIZE, &record, sizeof record);
}

// The data page that differs from the base contents, -1 for none, -2 for more than one.
static int changed_data_page(void) {
    int changed = -1;
    for (uint32_t page = AREA_OFFSET; page < JOURNAL; page += PAGE) {
        if (memcmp(flash->mem + page, base.data() + page, PAGE) != 0) {
            changed = changed == -1 ? (int)page : -2;
        }
    }
    return changed;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (flash == nullptr) {
        flash = sim_flash_board();
        char path[64];
        snprintf(path, sizeof path, "/tmp/kv_journal_fuzz_%d.img", (int)getpid());
        if (sim_flash_open(flash, path) != 0) {
            __builtin_trap();
        }
        unlink(path);
        // Every data page distinct; block 0 without a boot signature, so the journal is in use.
        for (uint32_t a = AREA_OFFSET; a < JOURNAL; a++) {
            flash->mem[a] = (uint8_t)((a / PAGE) * 7 + a % 251);
        }
        base.assign(flash->mem, flash->mem + SIM_FLASH_SIZE);
    }
    uint8_t control = size > 0 ? data[0] : 0;
    size_t n = size > 0 ? size - 1 : 0;
    n = n < 2 * PAGE ? n : 2 * PAGE;
    memset(flash->mem + JOURNAL, 0xFF, 2 * PAGE);
    memcpy(flash->mem + JOURNAL, data + 1, n);
    fix_up_last_record(control, (JOURNAL - AREA_OFFSET) / PAGE);
    std::vector<uint8_t> scratch(flash->mem + SCRATCH, flash->mem + SCRATCH + PAGE);

    reset_board();
    supervisor_flash_init();
    if (supervisor_flash_get_block_count() != (JOURNAL - AREA_OFFSET) / 512) {
        __builtin_trap();
    }
    // Only the journal and at most one data page change; that page now holds the scratch page's copy.
    int changed = changed_data_page();
    if (changed == -2 || (changed >= 0 && memcmp(flash->mem + changed, scratch.data(), PAGE) != 0) ||
        memcmp(flash->mem + SCRATCH, scratch.data(), PAGE) != 0 ||
        memcmp(flash->mem, base.data(), AREA_OFFSET) != 0 ||
        memcmp(flash->mem + SCRATCH + PAGE, base.data() + SCRATCH + PAGE, SIM_FLASH_SIZE - SCRATCH - PAGE) != 0) {
        __builtin_trap();
    }
    // After another reset there is nothing left to finish.
    std::vector<uint8_t> journal(flash->mem + JOURNAL, flash->mem + JOURNAL + PAGE);
    reset_board();
    supervisor_flash_init();
    if (changed_data_page() != changed || (changed >= 0 && memcmp(flash->mem + changed, scratch.data(), PAGE) != 0) ||
        memcmp(flash->mem + JOURNAL, journal.data(), PAGE) != 0) {
        __builtin_trap();
    }
    if (changed >= 0) {
        memcpy(flash->mem + changed, base.data() + changed, PAGE);
    }
    return 0;
}
