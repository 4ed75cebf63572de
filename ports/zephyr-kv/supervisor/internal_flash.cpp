// The internal drive's 512-byte block device over flash area 3: a one-page write-back cache (outer heap, or
// the scratch page), the synthesized block 0, the tick while dirty. Relies on flash map, k_mutex, printk, tick.
#include "supervisor/flash.h"

#include <string.h>

#include "platform/flash_map.h"
#include "platform/kernel.h"
#include "platform/log.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/tick.h"

// Offers the flash area as 512-byte blocks and hides the page-sized erases behind a cache of one
// page. Requests enter through flash_ioctl, flash_read_blocks and flash_write_blocks, which
// synthesize block 0 and pass the other blocks on, shifted down by one. A write to an erased block
// outside the cached page goes straight to flash; other writes land in the cache, which
// flush_locked writes back before another page takes its place. The cache and its row flags are
// shared state under _mutex. supervisor_flash_init has to succeed first; until then reads and
// writes of data blocks fail.
#define ROW_LOADED 0x01  // the block's data is in the RAM buffer or the scratch page
#define ROW_DIRTY 0x02   // written since the last flush
#define ROW_ERASED 0x04  // the block reads as erased flash

// Stays null until initialisation has fully succeeded, so the other functions use it as their
// "ready" test and a failed init can be tried again.
static const struct flash_area *filesystem_area;
static uint32_t _page_size;
static uint32_t _blocks_per_page;
static uint32_t _page_mask;
static uint32_t _scratch_page_address;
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
    // A page is at least one block, so _blocks_per_page cannot become 0 when the hardware erases
    // in smaller units.
    _page_size = first.size < FILESYSTEM_BLOCK_SIZE ? FILESYSTEM_BLOCK_SIZE : (uint32_t)first.size;
    _scratch_page_address = (uint32_t)last.start_offset;
    _blocks_per_page = _page_size / FILESYSTEM_BLOCK_SIZE;
    // Rounds an address down to its page, which works only for a power-of-two page size: with
    // 4096, address 5632 gives page 4096.
    _page_mask = ~(_page_size - 1);
    // The last page is held back as the scratch page and is not counted. An area of 1 MiB with
    // 4096-byte pages gives (1048576 - 4096) / 512 = 2040 blocks.
    _block_count = (uint32_t)((fa->fa_size - _page_size) / FILESYSTEM_BLOCK_SIZE);
    printk("  erase page size %d\n", (int)_page_size);
    printk("  blocks per page %d\n", (int)_blocks_per_page);
    _row_flags = (uint8_t *)port_malloc(_blocks_per_page, false);
    if (_row_flags == nullptr) {
        printk("Unable to allocate row flags (%d bytes)\n", (int)_blocks_per_page);
        _block_count = 0;
        return;
    }
    memset(_row_flags, 0, _blocks_per_page);
    _current_page_address = -1;
    // Set last, because this is what opens the device to the other functions.
    filesystem_area = fa;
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

// Writes the current page back. Nothing is erased unless every block it must keep has been read, and
// the dirty marks stay until the page has been rewritten, so a failed flush loses nothing cached.
static bool flush_locked(void) {
    // Callers hold _mutex. With no page cached there is nothing to write back, which counts as
    // success.
    if (filesystem_area == nullptr || _current_page_address < 0) {
        return true;
    }
    uint32_t page = (uint32_t)_current_page_address;
    if (flash_cache_table != nullptr) {
        bool dirty = false;
        for (uint32_t i = 0; i < _blocks_per_page; i++) {
            dirty |= (_row_flags[i] & ROW_DIRTY) != 0;
        }
        if (!dirty) {
            return true;
        }
        // The erase below wipes the whole page, so blocks that were not cached yet are fetched
        // first. The ones that read as erased are marked, which spares programming them
        // afterwards.
        for (uint32_t i = 0; i < _blocks_per_page; i++) {
            if (!(_row_flags[i] & ROW_LOADED)) {
                if (!flash_read(page + i * FILESYSTEM_BLOCK_SIZE, flash_cache_table[i], FILESYSTEM_BLOCK_SIZE)) {
                    return false;
                }
                _row_flags[i] |= ROW_LOADED;
                if (is_erased(flash_cache_table[i], FILESYSTEM_BLOCK_SIZE)) {
                    _row_flags[i] |= ROW_ERASED;
                }
            }
        }
        if (!flash_erase_page(page)) {
            return false;
        }
        for (uint32_t i = 0; i < _blocks_per_page; i++) {
            if (!(_row_flags[i] & ROW_ERASED) &&
                !flash_program(page + i * FILESYSTEM_BLOCK_SIZE, flash_cache_table[i], FILESYSTEM_BLOCK_SIZE)) {
                return false;
            }
        }
        // Only the dirty marks go. ROW_LOADED stays, so the buffers keep serving reads and later
        // writes to this page.
        for (uint32_t i = 0; i < _blocks_per_page; i++) {
            _row_flags[i] &= (uint8_t)~ROW_DIRTY;
        }
        return true;
    }
    // Scratch-page mode: the scratch page gathers the whole page, then the page is rewritten from it.
    bool dirty = false;
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        dirty |= (_row_flags[i] & ROW_DIRTY) != 0;
    }
    if (!dirty) {
        return true;
    }
    uint8_t buf[FILESYSTEM_BLOCK_SIZE];
    // Blocks already marked loaded were programmed into the scratch page by earlier writes; only
    // the gaps are copied from the page. Each is marked at once, so a repeated flush does not
    // program the same scratch block twice.
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        if (!(_row_flags[i] & ROW_LOADED)) {
            if (!flash_read(page + i * FILESYSTEM_BLOCK_SIZE, buf, FILESYSTEM_BLOCK_SIZE) ||
                !flash_program(_scratch_page_address + i * FILESYSTEM_BLOCK_SIZE, buf, FILESYSTEM_BLOCK_SIZE)) {
                return false;
            }
            _row_flags[i] |= ROW_LOADED;
        }
    }
    if (!flash_erase_page(page)) {
        return false;
    }
    // ROW_ERASED is not kept in this mode, so each block's content is tested again to skip
    // programming the empty ones. The scratch page itself is left as it is; set_up_cache erases it
    // before its next use.
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        if (!flash_read(_scratch_page_address + i * FILESYSTEM_BLOCK_SIZE, buf, FILESYSTEM_BLOCK_SIZE)) {
            return false;
        }
        if (!is_erased(buf, FILESYSTEM_BLOCK_SIZE) &&
            !flash_program(page + i * FILESYSTEM_BLOCK_SIZE, buf, FILESYSTEM_BLOCK_SIZE)) {
            return false;
        }
    }
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        _row_flags[i] &= (uint8_t)~ROW_DIRTY;
    }
    return true;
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

// Stores one block, with _mutex held and b already checked against _block_count.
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
        // An erased block can be programmed without an erase, so the cached page stays where it is
        // and no row flag changes.
        if (block_erased(address, &ok)) {
            return flash_program(address, src, FILESYSTEM_BLOCK_SIZE);
        }
        // The order matters: the old page must be written back before set_up_cache, which in
        // scratch mode erases the page holding its data, and before the row flags are cleared for
        // the new page.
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
