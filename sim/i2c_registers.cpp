// An I2C register file: the first byte written after the address sets the register pointer, further
// written bytes are stored there and reads come from there, the pointer moving on by one each byte and
// wrapping at the end. A write to a read-only register is not acknowledged.
#include "sim/bus_parts.h"

namespace {
struct i2c_registers final : sim_i2c_target {
    sim_world_registers_t regs;
    uint16_t pointer = 0;
    bool expect_pointer = false;

    bool start(bool read) override {
        expect_pointer = !read;
        return true;
    }
    bool write(uint8_t byte) override {
        if (expect_pointer) {
            expect_pointer = false;
            if (byte >= regs.size) {
                sim_bus_misuse(name, "register 0x%02x does not exist (%u registers)", byte, regs.size);
                return false;
            }
            pointer = byte;
            return true;
        }
        if (regs.read_only[pointer / 8] >> (pointer % 8) & 1) {
            sim_bus_misuse(name, "write of 0x%02x to read-only register 0x%02x", byte, pointer);
            return false;
        }
        regs.values[pointer] = byte;
        pointer = (uint16_t)((pointer + 1) % regs.size);
        return true;
    }
    uint8_t read(bool last) override {
        uint8_t value = regs.values[pointer];
        pointer = (uint16_t)((pointer + 1) % regs.size);
        return value;
    }
    void stop() override {}
};
}  // namespace

sim_i2c_target *sim_i2c_registers_new(const sim_world_i2c_device_t *d) {
    i2c_registers *t = new i2c_registers();
    sim_i2c_target_wire(t, d);
    t->regs = d->registers;
    return t;
}
