// The internal drive's 512-byte block device over flash area 3: a one-page write-back cache (outer heap, or
// the scratch page), page rewrites made atomic by a journal, the synthesized block 0, the tick while dirty.
// Relies on flash map, k_mutex, printk, tick.
#include "supervisor/flash.h"

#include <stddef.h>
#include <string.h>

#include "platform/flash_map.h"
#include "platform/kernel.h"
#include "platform/log.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/tick.h"

#define ROW_LOADED 0x01  // the block's data is in the RAM buffer or the scratch page
#define ROW_DIRTY 0x02   // written since the last flush
#define ROW_ERASED 0x04  // the block reads as erased flash

// Page rewrites are atomic: the new contents go to the scratch page first, then a record naming the page
// is programmed into the journal page (the page before the scratch page), then the page is erased and
// rewritten, then the record is marked done. A record still pending at start-up is replayed from the
// scratch page, so after a reset at any point every block holds its old or its new data.
#define JOURNAL_MAGIC 0x4B564A31u   // "KVJ1"
#define JOURNAL_SLOT_SIZE 32u
#define JOURNAL_DONE_OFFSET 28u     // the done word: erased while pending, programmed to 0 when done
#define NO_JOURNAL UINT32_MAX
typedef struct {
    uint32_t magic;
    uint32_t page;        // partition offset of the page being rewritten
    uint32_t copy_check;  // checksum of the scratch page's contents
    uint32_t self_check;  // checksum of the three words above
} journal_record_t;

static const struct flash_area *filesystem_area;
static uint32_t _page_size;
static uint32_t _blocks_per_page;
static uint32_t _page_mask;
static uint32_t _scratch_page_address;
static uint32_t _journal_page_address = NO_JOURNAL;
static uint32_t _journal_next_slot;  // the first unprogrammed slot of the journal page
// Offset of the cached page within the area, or -1 when no page is cached.
static int32_t _current_page_address = -1;
// One byte of ROW_ flags for each block of the current page, used by both cache modes.
static uint8_t *_row_flags;
// One RAM buffer per block of the page. While a page is cached, a null table means that its data
// lies in the scratch page instead.
static uint8_t **flash_cache_table;
static uint8_t _erase_value = 0xFF;
static uint32_t _block_count;
// Tells whether the supervisor tick is held on for a pending flush. It is separate from ROW_DIRTY,
// which tracks single blocks of the cached page.
static bool _dirty;
static K_MUTEX_DEFINE(_mutex);

static void choose_layout(void);

static void lock(void) {
    k_mutex_lock(&_mutex, K_FOREVER);
}

static void unlock(void) {
    k_mutex_unlock(&_mutex);
}

void supervisor_flash_init(void) {
    if (filesystem_area != nullptr) {
        return;
    }
    const struct flash_area *fa;
    int err = flash_area_open(FLASH_AREA_ID_KORVY, &fa);
    if (err != 0) {
        printk("Unable to open KORVY flash area: %d\n", err);
        printk("no flash found for filesystem\n");
        return;
    }
    _erase_value = flash_area_erased_val(fa);
    struct flash_pages_info first, last;
    if (flash_area_get_page_info(fa, 0, &first) != 0 ||
        flash_area_get_page_info(fa, (off_t)(fa->fa_size - FILESYSTEM_BLOCK_SIZE), &last) != 0) {
        printk("no flash found for filesystem\n");
        return;
    }
    _page_size = first.size < FILESYSTEM_BLOCK_SIZE ? FILESYSTEM_BLOCK_SIZE : (uint32_t)first.size;
    _scratch_page_address = (uint32_t)last.start_offset;
    _blocks_per_page = _page_size / FILESYSTEM_BLOCK_SIZE;
    _page_mask = ~(_page_size - 1);
    printk("  erase page size %d\n", (int)_page_size);
    printk("  blocks per page %d\n", (int)_blocks_per_page);
    _row_flags = (uint8_t *)port_malloc(_blocks_per_page, false);
    if (_row_flags == nullptr) {
        printk("Unable to allocate row flags (%d bytes)\n", (int)_blocks_per_page);
        return;
    }
    memset(_row_flags, 0, _blocks_per_page);
    _current_page_address = -1;
    filesystem_area = fa;
    choose_layout();
}

uint32_t supervisor_flash_get_block_size(void) {
    return FILESYSTEM_BLOCK_SIZE;
}

uint32_t supervisor_flash_get_blocks_per_page(void) {
    return _blocks_per_page;
}

uint32_t supervisor_flash_get_block_count(void) {
    return filesystem_area != nullptr ? _block_count : 0;
}

static bool flash_read(uint32_t address, void *dest, uint32_t len) {
    int err = flash_area_read(filesystem_area, (off_t)address, dest, len);
    if (err != 0) {
        printk("flash read failed: %d\n", err);
        printk("  address %x length %d\n", (unsigned)address, (int)len);
    }
    return err == 0;
}

static bool flash_program(uint32_t address, const void *src, uint32_t len) {
    int err = flash_area_write(filesystem_area, (off_t)address, src, len);
    if (err != 0) {
        printk("flash write failed: %d\n", err);
        printk("  address %x length %d\n", (unsigned)address, (int)len);
    }
    return err == 0;
}

static bool flash_erase_page(uint32_t address) {
    int err = flash_area_erase(filesystem_area, (off_t)address, _page_size);
    if (err != 0) {
        printk("Erase of %d failed: %d\n", (int)address, err);
    }
    return err == 0;
}

static bool is_erased(const uint8_t *p, uint32_t len) {
    for (uint32_t i = 0; i < len; i++) {
        if (p[i] != _erase_value) {
            return false;
        }
    }
    return true;
}

// Whether a block on flash reads as erased: its first 4 bytes decide most cases cheaply.
static bool block_erased(uint32_t address, bool *ok) {
    uint8_t buf[FILESYSTEM_BLOCK_SIZE];
    *ok = flash_read(address, buf, 4);
    if (!*ok || !is_erased(buf, 4)) {
        return false;
    }
    *ok = flash_read(address, buf, FILESYSTEM_BLOCK_SIZE);
    return *ok && is_erased(buf, FILESYSTEM_BLOCK_SIZE);
}

// Checksum (CRC-32) of a journal copy or record, continued from crc.
static uint32_t checksum(uint32_t crc, const void *data, uint32_t len) {
    static const uint32_t nibble_table[16] = {
        0x00000000, 0x1DB71064, 0x3B6E20C8, 0x26D930AC, 0x76DC4190, 0x6B6B51F4, 0x4DB26158, 0x5005713C,
        0xEDB88320, 0xF00F9344, 0xD6D6A3E8, 0xCB61B38C, 0x9B64C2B0, 0x86D3D2D4, 0xA00AE278, 0xBDBDF21C,
    };
    const uint8_t *p = (const uint8_t *)data;
    crc = ~crc;
    for (uint32_t i = 0; i < len; i++) {
        crc = nibble_table[(crc ^ p[i]) & 0x0F] ^ (crc >> 4);
        crc = nibble_table[(crc ^ (p[i] >> 4)) & 0x0F] ^ (crc >> 4);
    }
    return ~crc;
}

static bool scratch_checksum(uint32_t *check) {
    uint8_t buf[FILESYSTEM_BLOCK_SIZE];
    *check = 0;
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        if (!flash_read(_scratch_page_address + i * FILESYSTEM_BLOCK_SIZE, buf, FILESYSTEM_BLOCK_SIZE)) {
            return false;
        }
        *check = checksum(*check, buf, FILESYSTEM_BLOCK_SIZE);
    }
    return true;
}

static uint32_t journal_slot_address(uint32_t slot) {
    return _journal_page_address + slot * JOURNAL_SLOT_SIZE;
}

// Records that the scratch page holds the new contents of page; the page may be erased from now on.
static bool journal_begin(uint32_t page) {
    journal_record_t record = {JOURNAL_MAGIC, page, 0, 0};
    if (!scratch_checksum(&record.copy_check)) {
        return false;
    }
    record.self_check = checksum(0, &record, offsetof(journal_record_t, self_check));
    if (_journal_next_slot >= _page_size / JOURNAL_SLOT_SIZE) {
        // Every record in it is done: the last one was finished before this rewrite began.
        if (!flash_erase_page(_journal_page_address)) {
            return false;
        }
        _journal_next_slot = 0;
    }
    // The slot counts as used even if programming it failed: it may hold part of a record.
    return flash_program(journal_slot_address(_journal_next_slot++), &record, sizeof record);
}

static bool journal_end(void) {
    uint32_t zero = 0;
    return flash_program(journal_slot_address(_journal_next_slot - 1) + JOURNAL_DONE_OFFSET, &zero, sizeof zero);
}

// Programs page from the scratch page's copy, skipping erased blocks.
static bool program_page_from_scratch(uint32_t page) {
    uint8_t buf[FILESYSTEM_BLOCK_SIZE];
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        if (!flash_read(_scratch_page_address + i * FILESYSTEM_BLOCK_SIZE, buf, FILESYSTEM_BLOCK_SIZE)) {
            return false;
        }
        if (!is_erased(buf, FILESYSTEM_BLOCK_SIZE) &&
            !flash_program(page + i * FILESYSTEM_BLOCK_SIZE, buf, FILESYSTEM_BLOCK_SIZE)) {
            return false;
        }
    }
    return true;
}

// Erases page and programs it from the RAM cache, or from the scratch page without one.
static bool rewrite_page(uint32_t page) {
    if (!flash_erase_page(page)) {
        return false;
    }
    if (flash_cache_table == nullptr) {
        return program_page_from_scratch(page);
    }
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        if (!(_row_flags[i] & ROW_ERASED) &&
            !flash_program(page + i * FILESYSTEM_BLOCK_SIZE, flash_cache_table[i], FILESYSTEM_BLOCK_SIZE)) {
            return false;
        }
    }
    return true;
}

// The rewrite through the journal: the scratch page gets the copy (it already has it without a RAM cache).
static bool rewrite_page_atomically(uint32_t page) {
    if (flash_cache_table != nullptr) {
        if (!flash_erase_page(_scratch_page_address)) {
            return false;
        }
        for (uint32_t i = 0; i < _blocks_per_page; i++) {
            if (!(_row_flags[i] & ROW_ERASED) &&
                !flash_program(_scratch_page_address + i * FILESYSTEM_BLOCK_SIZE, flash_cache_table[i],
                               FILESYSTEM_BLOCK_SIZE)) {
                return false;
            }
        }
    }
    return journal_begin(page) && rewrite_page(page) && journal_end();
}

// Brings every block of the current page that was not written into the cache (RAM or scratch page).
static bool gather_page(uint32_t page) {
    uint8_t buf[FILESYSTEM_BLOCK_SIZE];
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        if (_row_flags[i] & ROW_LOADED) {
            continue;
        }
        uint8_t *dest = flash_cache_table != nullptr ? flash_cache_table[i] : buf;
        if (!flash_read(page + i * FILESYSTEM_BLOCK_SIZE, dest, FILESYSTEM_BLOCK_SIZE)) {
            return false;
        }
        if (flash_cache_table == nullptr &&
            !flash_program(_scratch_page_address + i * FILESYSTEM_BLOCK_SIZE, buf, FILESYSTEM_BLOCK_SIZE)) {
            return false;
        }
        _row_flags[i] |= ROW_LOADED;
        if (is_erased(dest, FILESYSTEM_BLOCK_SIZE)) {
            _row_flags[i] |= ROW_ERASED;
        }
    }
    return true;
}

// Writes the current page back. Nothing is erased unless every block it must keep has been read, and
// the dirty marks stay until the page has been rewritten, so a failed flush loses nothing cached.
static bool flush_locked(void) {
    if (filesystem_area == nullptr || _current_page_address < 0) {
        return true;
    }
    bool dirty = false;
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        dirty |= (_row_flags[i] & ROW_DIRTY) != 0;
    }
    if (!dirty) {
        return true;
    }
    uint32_t page = (uint32_t)_current_page_address;
    if (!gather_page(page)) {
        return false;
    }
    bool ok = _journal_page_address == NO_JOURNAL ? rewrite_page(page) : rewrite_page_atomically(page);
    if (!ok) {
        return false;
    }
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        _row_flags[i] &= (uint8_t)~ROW_DIRTY;
    }
    return true;
}

// Finishes a rewrite a reset interrupted: the last record, when pending and its copy intact, is replayed.
static void replay_journal(void) {
    uint32_t slots = _page_size / JOURNAL_SLOT_SIZE;
    uint8_t slot[JOURNAL_SLOT_SIZE];
    int32_t last = -1;
    _journal_next_slot = 0;
    for (uint32_t i = 0; i < slots; i++) {
        if (!flash_read(journal_slot_address(i), slot, sizeof slot)) {
            _journal_next_slot = slots;  // unknown contents: erased before the next record
            return;
        }
        if (!is_erased(slot, sizeof slot)) {
            last = (int32_t)i;
        }
    }
    _journal_next_slot = (uint32_t)(last + 1);
    if (last < 0 || !flash_read(journal_slot_address((uint32_t)last), slot, sizeof slot)) {
        return;
    }
    journal_record_t record;
    uint32_t done;
    memcpy(&record, slot, sizeof record);
    memcpy(&done, slot + JOURNAL_DONE_OFFSET, sizeof done);
    uint32_t copy_check;
    if (record.magic != JOURNAL_MAGIC ||
        record.self_check != checksum(0, &record, offsetof(journal_record_t, self_check)) ||
        done != 0xFFFFFFFFu || record.page % _page_size != 0 || record.page >= _journal_page_address ||
        !scratch_checksum(&copy_check) || copy_check != record.copy_check) {
        return;
    }
    printk("finishing the interrupted rewrite of flash page %x\n", (unsigned)record.page);
    if (flash_erase_page(record.page) && program_page_from_scratch(record.page)) {
        journal_end();
    }
}

// The data blocks end before the journal page. Volumes made before the journal existed cover that page
// too: they keep the whole area, with page rewrites not protected, until the drive is formatted again.
static void choose_layout(void) {
    _journal_page_address = NO_JOURNAL;
    _block_count = _scratch_page_address / FILESYSTEM_BLOCK_SIZE;
    if (_scratch_page_address < 2 * _page_size) {
        return;
    }
    uint32_t journaled_count = (_scratch_page_address - _page_size) / FILESYSTEM_BLOCK_SIZE;
    uint8_t boot[FILESYSTEM_BLOCK_SIZE];
    if (flash_read(0, boot, sizeof boot) && boot[510] == 0x55 && boot[511] == 0xAA) {
        uint32_t sectors = (uint32_t)boot[19] | (uint32_t)boot[20] << 8;
        if (sectors == 0) {
            sectors = (uint32_t)boot[32] | (uint32_t)boot[33] << 8 | (uint32_t)boot[34] << 16 |
                      (uint32_t)boot[35] << 24;
        }
        if (sectors > journaled_count) {
            printk("drive from an earlier layout: page rewrites not protected until it is formatted again\n");
            return;
        }
    }
    _journal_page_address = _scratch_page_address - _page_size;
    _block_count = journaled_count;
    replay_journal();
}

void supervisor_flash_prepare_format(void) {
    if (filesystem_area == nullptr || _journal_page_address != NO_JOURNAL ||
        _scratch_page_address < 2 * _page_size) {
        return;
    }
    lock();
    if (flush_locked()) {
        _current_page_address = -1;
        memset(_row_flags, 0, _blocks_per_page);
        uint32_t journal = _scratch_page_address - _page_size;
        if (flash_erase_page(journal)) {  // it held the old volume's last clusters
            _journal_page_address = journal;
            _journal_next_slot = 0;
            _block_count = journal / FILESYSTEM_BLOCK_SIZE;
        }
    }
    unlock();
}

static void free_cache(void) {
    if (flash_cache_table == nullptr) {
        return;
    }
    // Also runs on a half-filled table: entries not yet allocated are null, and port_free ignores
    // those.
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        port_free(flash_cache_table[i]);
    }
    port_free(flash_cache_table);
    flash_cache_table = nullptr;
}

// Tries to get the RAM cache; without it the scratch page stands in, erased and ready.
static bool set_up_cache(void) {
    if (flash_cache_table == nullptr) {
        flash_cache_table = (uint8_t **)port_malloc(_blocks_per_page * sizeof(uint8_t *), false);
        if (flash_cache_table == nullptr) {
            printk("Unable to allocate ram cache table\n");
        } else {
            // Zeroed so that free_cache can tell allocated entries from missing ones if a later
            // allocation fails.
            memset(flash_cache_table, 0, _blocks_per_page * sizeof(uint8_t *));
            for (uint32_t i = 0; i < _blocks_per_page; i++) {
                flash_cache_table[i] = (uint8_t *)port_malloc(FILESYSTEM_BLOCK_SIZE, false);
                if (flash_cache_table[i] == nullptr) {
                    printk("Unable to allocate ram cache pages\n");
                    free_cache();
                    break;
                }
            }
        }
    }
    // A table that already exists is reused for the next page. Without one, the scratch page must
    // be erased here because write_block_locked programs blocks into it one at a time.
    return flash_cache_table != nullptr || flash_erase_page(_scratch_page_address);
}

uint32_t supervisor_flash_read_blocks(uint8_t *dest, uint32_t block, uint32_t num_blocks) {
    if (filesystem_area == nullptr) {
        return 1;
    }
    lock();
    uint32_t result = 0;
    for (uint32_t i = 0; i < num_blocks; i++) {
        uint32_t b = block + i;
        uint8_t *out = dest + i * FILESYSTEM_BLOCK_SIZE;
        // The bound also keeps callers out of the scratch page, which lies behind the last counted
        // block.
        bool ok = b < _block_count;
        if (ok) {
            uint32_t address = b * FILESYSTEM_BLOCK_SIZE;
            uint32_t page = address & _page_mask;
            uint32_t row = (address - page) / FILESYSTEM_BLOCK_SIZE;
            // A loaded block may be newer than flash, so it has to come from the cache. With
            // 4096-byte pages, block 11 is at address 5632, so its page is 4096 and its row 3; in
            // scratch mode it is read from offset 1536 of the scratch page.
            if ((int32_t)page == _current_page_address && (_row_flags[row] & ROW_LOADED)) {
                if (flash_cache_table != nullptr) {
                    memcpy(out, flash_cache_table[row], FILESYSTEM_BLOCK_SIZE);
                } else {
                    ok = flash_read(_scratch_page_address + (address - page), out, FILESYSTEM_BLOCK_SIZE);
                }
            } else {
                ok = flash_read(address, out, FILESYSTEM_BLOCK_SIZE);
            }
        }
        if (!ok) {
            printk("error reading block %04d\n", (int)b);
            result = 1;
            // Stops at the first failure; the blocks before it have already been copied to dest.
            break;
        }
    }
    unlock();
    return result;
}

static bool write_block_locked(const uint8_t *src, uint32_t b) {
    uint32_t address = b * FILESYSTEM_BLOCK_SIZE;
    uint32_t page = address & _page_mask;
    uint32_t row = (address - page) / FILESYSTEM_BLOCK_SIZE;
    if ((int32_t)page == _current_page_address && flash_cache_table == nullptr && (_row_flags[row] & ROW_LOADED)) {
        // The block's place in the scratch page is programmed already and cannot be programmed again:
        // write the page back and start over with an erased scratch page.
        if (!flush_locked()) {
            return false;
        }
        _current_page_address = -1;
    }
    if ((int32_t)page != _current_page_address) {
        bool ok;
        if (block_erased(address, &ok)) {
            // Programmed at once, but not before what the cache holds: writes reach the flash in the order
            // they were made, which the filesystem relies on (a FAT sector of end-of-chain marks reads
            // as erased, and must not overtake an earlier directory change).
            return flush_locked() && flash_program(address, src, FILESYSTEM_BLOCK_SIZE);
        }
        if (!ok || !flush_locked() || !set_up_cache()) {
            return false;
        }
        _current_page_address = (int32_t)page;
        memset(_row_flags, 0, _blocks_per_page);
    }
    // Assigned, not added to: new data is neither erased nor still on flash.
    _row_flags[row] = ROW_LOADED | ROW_DIRTY;
    if (flash_cache_table != nullptr) {
        memcpy(flash_cache_table[row], src, FILESYSTEM_BLOCK_SIZE);
        return true;
    }
    return flash_program(_scratch_page_address + (address - page), src, FILESYSTEM_BLOCK_SIZE);
}

uint32_t supervisor_flash_write_blocks(const uint8_t *src, uint32_t block, uint32_t num_blocks) {
    if (filesystem_area == nullptr) {
        return 1;
    }
    lock();
    uint32_t result = 0;
    for (uint32_t i = 0; i < num_blocks; i++) {
        uint32_t b = block + i;
        if (b >= _block_count || !write_block_locked(src + i * FILESYSTEM_BLOCK_SIZE, b)) {
            printk("error writing block %04d\n", (int)b);
            result = 1;
            break;
        }
    }
    unlock();
    return result;
}

// Writes the cached page back but leaves _dirty and the tick alone; supervisor_flash_flush handles
// those.
bool port_internal_flash_flush(void) {
    if (filesystem_area == nullptr) {
        return true;
    }
    lock();
    bool ok = flush_locked();
    unlock();
    return ok;
}

// Gives the RAM buffers back to the heap, but only once their data is on flash. If the flush
// fails, the cache stays in place and the result is false.
bool supervisor_flash_release_cache(void) {
    if (filesystem_area == nullptr) {
        return true;
    }
    lock();
    bool ok = flush_locked();
    if (ok) {
        free_cache();
        _current_page_address = -1;
        memset(_row_flags, 0, _blocks_per_page);
    }
    unlock();
    return ok;
}

// The first mark turns the supervisor tick on, so the flush countdown runs; the flush that writes
// everything back turns it off again.
void supervisor_flash_mark_dirty(void) {
    // Interrupts are locked so that testing and setting the flag is one step, and only one caller
    // sees the first mark and enables the tick.
    unsigned int key = irq_lock();
    bool first = !_dirty;
    _dirty = true;
    irq_unlock(key);
    if (first) {
        supervisor_enable_tick();
    }
}

bool supervisor_flash_is_dirty(void) {
    return _dirty;
}

bool supervisor_flash_flush(void) {
    bool ok = port_internal_flash_flush();
    // After a failed flush the flag and the tick stay on, so the data still counts as unwritten.
    // was_dirty pairs each disable with one earlier enable.
    if (ok) {
        unsigned int key = irq_lock();
        bool was_dirty = _dirty;
        _dirty = false;
        irq_unlock(key);
        if (was_dirty) {
            supervisor_disable_tick();
        }
    }
    return ok;
}

// Block 0: one partition (type 0x06) from block 1 over all data blocks.
static void make_partition_table(uint8_t *dest) {
    uint32_t n = supervisor_flash_get_block_count();
    memset(dest, 0, FILESYSTEM_BLOCK_SIZE);
    // The first of the four 16-byte partition entries of a master boot record; the other three
    // stay zero, which means unused.
    uint8_t *pe = dest + 446;
    uint8_t chs = n == 0 ? 0x00 : 0xFF;
    pe[0] = 0x00;
    // The cylinder/head/sector fields are filled with 0xFF, leaving the block numbers below to
    // describe the partition.
    pe[1] = pe[2] = pe[3] = chs;
    pe[4] = 0x06;
    pe[5] = pe[6] = pe[7] = chs;
    pe[8] = 1;
    // The block count in little-endian order: 2040 is 0x7F8 and is stored as F8 07 00 00.
    pe[12] = (uint8_t)n;
    pe[13] = (uint8_t)(n >> 8);
    pe[14] = (uint8_t)(n >> 16);
    pe[15] = (uint8_t)(n >> 24);
    dest[510] = 0x55;
    dest[511] = 0xAA;
}

uint32_t flash_read_blocks(uint8_t *dest, uint32_t block_num, uint32_t num_blocks) {
    if (num_blocks == 0) {
        return 0;
    }
    // A read of 3 blocks from block 0 returns the table followed by data blocks 0 and 1.
    if (block_num == 0) {
        make_partition_table(dest);
        return num_blocks > 1 ? supervisor_flash_read_blocks(dest + FILESYSTEM_BLOCK_SIZE, 0, num_blocks - 1) : 0;
    }
    return supervisor_flash_read_blocks(dest, block_num - 1, num_blocks);
}

uint32_t flash_write_blocks(const uint8_t *src, uint32_t block_num, uint32_t num_blocks) {
    if (block_num == 0) {
        // Writing block 0 alone reports success and drops the data; a longer write starting there
        // fails as a whole, with none of its blocks stored.
        return num_blocks > 1 ? 1 : 0;  // the partition table is not stored
    }
    supervisor_flash_mark_dirty();
    return supervisor_flash_write_blocks(src, block_num - 1, num_blocks);
}

// The return value only says whether the command is known. Success or failure of the command
// itself goes to *result, as 0 or 1.
bool flash_ioctl(uint32_t cmd, uint32_t *result) {
    switch (cmd) {
        case BLOCKDEV_IOCTL_INIT:
            supervisor_flash_init();
            *result = filesystem_area != nullptr ? 0 : 1;
            return true;
        // Both commands just flush; the cache buffers remain allocated.
        case BLOCKDEV_IOCTL_DEINIT:
        case BLOCKDEV_IOCTL_SYNC:
            *result = supervisor_flash_flush() ? 0 : 1;
            return true;
        case BLOCKDEV_IOCTL_BLOCK_COUNT:
            *result = supervisor_flash_get_block_count() + 1;
            return true;
        case BLOCKDEV_IOCTL_BLOCK_SIZE:
            *result = FILESYSTEM_BLOCK_SIZE;
            return true;
        default:
            return false;
    }
}
