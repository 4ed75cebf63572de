// The simulated SPI buses: the SoC's controllers frame by frame, and the targets the world wires to
// pins. A target takes part in a frame when the controller's clock line is its clock line and its chip
// select is low; it sees the controller's MOSI only on its own MOSI line, and the controller hears it
// only on its MISO line. Chip-select edges reach the targets as they happen (command boundaries).
#pragma once
#include <stddef.h>
#include <stdint.h>

struct sim_spi_target {
    const char *name;
    uint8_t sck_line, mosi_line, miso_line;
    uint8_t cs_controller, cs_line;  // chip select: any GPIO line, active low
    uint8_t mode;                    // clock polarity << 1 | phase that the device samples with
    uint32_t max_hz;
    bool selected;  // kept by the bus from the chip select's edges
    virtual ~sim_spi_target() = default;
    // Chip select went low (true) or high (false). Called on the thread that moved the line.
    virtual void select(bool active) = 0;
    // One frame while selected: the byte seen on MOSI, the byte driven on MISO.
    virtual uint8_t exchange(uint8_t mosi) = 0;
};

// Wires a target for the rest of the session (its chip select pulled up, as on a breakout board).
void sim_spi_attach(sim_spi_target *target);

// Exchanges n frames of `bits` (4..16; two bytes a frame above 8) on controller `bus` in `mode`:
// tx null sends zeros, rx null discards. Returns the bus time in microseconds, or -ENODEV when no clock
// line is routed to the controller. Targets change state now; the caller delivers rx when the time is up.
int64_t sim_spi_exchange(unsigned bus, uint32_t hz, uint8_t mode, unsigned bits, const uint8_t *tx, uint8_t *rx,
                         size_t n_frames);
