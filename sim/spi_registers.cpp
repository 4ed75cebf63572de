// An SPI register file: after chip select falls, the first byte is bit 7 = read, bits 0-6 the register;
// the following bytes are read from or written to it, the register moving on by one each byte and
// wrapping at the end. A write to a read-only register is ignored and logged.
#include "sim/bus_parts.h"

namespace {
struct spi_registers final : sim_spi_target {
    sim_world_registers_t regs;
    bool have_command = false;
    bool reading = false;
    uint16_t reg = 0;

    void select(bool active) override { have_command = false; }
    uint8_t exchange(uint8_t mosi) override {
        if (!have_command) {
            have_command = true;
            reading = (mosi & 0x80) != 0;
            reg = mosi & 0x7f;
            if (reg >= regs.size) {
                sim_bus_misuse(name, "register 0x%02x does not exist (%u registers)", reg, regs.size);
                reg = (uint16_t)(reg % regs.size);
            }
            return 0xff;
        }
        uint8_t out = regs.values[reg];
        if (!reading) {
            if (regs.read_only[reg / 8] >> (reg % 8) & 1) {
                sim_bus_misuse(name, "write of 0x%02x to read-only register 0x%02x ignored", mosi, reg);
            } else {
                regs.values[reg] = mosi;
            }
            out = 0xff;
        }
        reg = (uint16_t)((reg + 1) % regs.size);
        return out;
    }
};
}  // namespace

sim_spi_target *sim_spi_registers_new(const sim_world_spi_device_t *d) {
    spi_registers *t = new spi_registers();
    sim_spi_target_wire(t, d);
    t->regs = d->registers;
    return t;
}
