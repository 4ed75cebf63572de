// An SPI NOR flash: JEDEC ID (0x9f), read (0x03, 0x0b with a dummy byte), status (0x05: bit 0 busy,
// bit 1 write enabled), write enable and disable (0x06, 0x04), page program (0x02, up to 256 bytes that
// wrap within their page, only clearing bits), 4 KiB sector erase (0x20), 64 KiB block erase (0xd8) and
// chip erase (0xc7, 0x60). Programs and erases start when chip select rises, need write enable, and keep
// the chip busy for their time on the board's clock; commands while busy (but status) are ignored.
#include <stdlib.h>
#include <string.h>
#include "platform/kernel.h"
#include "sim/bus_parts.h"

namespace {
struct spi_nor_flash final : sim_spi_target {
    const sim_world_spi_device_t *d;
    uint8_t *memory;
    bool write_enabled = false;
    uint64_t busy_until = 0;
    // The command under way since chip select fell.
    int command = -1;  // -1: none yet; -2: ignored until deselected
    uint32_t address = 0;
    unsigned address_bytes = 0;
    uint32_t count = 0;  // bytes after the address
    uint8_t page[256];
    bool page_used[256];

    bool busy() const { return k_cycle_get_64() < busy_until; }
    uint8_t status() const { return (uint8_t)((busy() ? 1 : 0) | (write_enabled ? 2 : 0)); }
    static unsigned address_length(int cmd) {
        return cmd == 0x03 || cmd == 0x0b || cmd == 0x02 || cmd == 0x20 || cmd == 0xd8 ? 3 : 0;
    }

    void select(bool active) override {
        if (active) {
            command = -1;
            return;
        }
        finish();
        command = -1;
    }

    // Chip select rose: the command takes effect.
    void finish() {
        if (command < 0) {
            return;
        }
        if (address_bytes < address_length(command)) {
            sim_bus_misuse(name, "command 0x%02x ended after %u of 3 address bytes", command, address_bytes);
            return;
        }
        uint64_t now = k_cycle_get_64();
        switch (command) {
            case 0x06: write_enabled = true; break;
            case 0x04: write_enabled = false; break;
            case 0x02:
                if (count == 0) {
                    sim_bus_misuse(name, "page program with no data");
                    return;
                }
                if (need_write_enable("page program")) {
                    for (unsigned i = 0; i < 256; i++) {
                        if (page_used[i]) {
                            memory[(address & ~0xffu) + i] &= page[i];
                        }
                    }
                    busy_until = now + d->page_program_us;
                }
                break;
            case 0x20: erase(0x1000, d->sector_erase_us, "sector erase"); break;
            case 0xd8: erase(0x10000, d->sector_erase_us * 4, "block erase"); break;
            case 0xc7:
            case 0x60:
                if (need_write_enable("chip erase")) {
                    memset(memory, 0xff, d->flash_size);
                    busy_until = now + d->chip_erase_us;
                }
                break;
            default: break;
        }
    }

    bool need_write_enable(const char *what) {
        if (!write_enabled) {
            sim_bus_misuse(name, "%s without write enable (0x06) ignored", what);
            return false;
        }
        write_enabled = false;
        return true;
    }

    void erase(uint32_t size, uint32_t us, const char *what) {
        if (need_write_enable(what)) {
            memset(memory + (address & ~(size - 1) & (d->flash_size - 1)), 0xff, size < d->flash_size ? size : d->flash_size);
            busy_until = k_cycle_get_64() + us;
        }
    }

    uint8_t exchange(uint8_t mosi) override {
        if (command == -2) {
            return 0xff;
        }
        if (command == -1) {
            command = mosi;
            address = 0;
            address_bytes = 0;
            count = 0;
            memset(page_used, 0, sizeof page_used);
            if (busy() && mosi != 0x05) {
                sim_bus_misuse(name, "command 0x%02x while busy ignored", mosi);
                command = -2;
            } else if (mosi != 0x9f && mosi != 0x05 && mosi != 0x06 && mosi != 0x04 && mosi != 0xc7 && mosi != 0x60 &&
                       address_length(mosi) == 0) {
                sim_bus_misuse(name, "unknown command 0x%02x ignored", mosi);
                command = -2;
            }
            return 0xff;
        }
        if (address_bytes < address_length(command)) {
            address = address << 8 | mosi;
            address_bytes++;
            address &= d->flash_size - 1;
            return 0xff;
        }
        uint32_t n = count++;
        switch (command) {
            case 0x9f: return n < 3 ? d->jedec_id[n] : 0xff;
            case 0x05: return status();
            case 0x0b:
                if (n == 0) {
                    return 0xff;  // the dummy byte
                }
                n--;
                [[fallthrough]];
            case 0x03: return memory[(address + n) & (d->flash_size - 1)];
            case 0x02: {
                unsigned at = (address + n) & 0xff;
                if (n == 256) {
                    sim_bus_misuse(name, "page program of more than 256 bytes wraps within the page");
                }
                page[at] = mosi;
                page_used[at] = true;
                return 0xff;
            }
            default:
                if (n == 0) {
                    sim_bus_misuse(name, "command 0x%02x takes no data", command);
                }
                return 0xff;
        }
    }
};
}  // namespace

sim_spi_target *sim_spi_nor_flash_new(const sim_world_spi_device_t *d) {
    spi_nor_flash *t = new spi_nor_flash();
    sim_spi_target_wire(t, d);
    t->d = d;
    t->memory = (uint8_t *)malloc(d->flash_size);
    memset(t->memory, 0xff, d->flash_size);
    return t;
}
