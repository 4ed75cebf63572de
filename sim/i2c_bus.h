// The simulated I2C buses: the SoC's controllers at the level of bus conditions (start, address byte,
// data bytes with their acknowledges, stop) and the targets the world wires to pins. A controller reaches
// the targets wired to the lines its function select routes to it; a transfer takes the bus's time on the
// board's clock (nine clocks per byte, one each for start and stop) and checks the controller's misuse.
#pragma once
#include <stddef.h>
#include <stdint.h>

// A device on a bus. The bus calls it on the transferring thread, one transfer at a time.
struct sim_i2c_target {
    const char *name;
    uint8_t address;  // 7-bit
    uint8_t sda_line, scl_line;
    virtual ~sim_i2c_target() = default;
    // After a (repeated) start with this address: true acknowledges.
    virtual bool start(bool read) = 0;
    // A written byte: true acknowledges.
    virtual bool write(uint8_t byte) = 0;
    // The next byte to read; the controller acknowledges it unless last.
    virtual uint8_t read(bool last) = 0;
    virtual void stop() = 0;
};

// Wires a target for the rest of the session.
void sim_i2c_attach(sim_i2c_target *target);

typedef struct {
    uint8_t *buf;
    uint32_t len;
    bool read;
    bool restart;  // a repeated start before this message, even without a change of direction
    bool stop;     // a stop after it
} sim_i2c_segment_t;

// Runs the segments on controller `bus` (position in dt_i2c_buses) at `hz`, then waits out the bus time.
// 0, -EIO on a missing acknowledge (the controller then sends a stop), -EINVAL for a list the
// controller cannot send (logged), -ENODEV when the controller's lines are not routed to it.
int sim_i2c_transfer(unsigned bus, uint32_t hz, const sim_i2c_segment_t *segments, size_t n, uint16_t address);

// Logs protocol misuse on the simulator's stderr, "korvane-sim: WHO: text".
void sim_bus_misuse(const char *who, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Waits until the board's clock (microseconds) reaches at_us, as a bus transfer does; returns at once on
// the test's virtual clock, where time moves only when the test says.
void sim_bus_wait_until(uint64_t at_us);
