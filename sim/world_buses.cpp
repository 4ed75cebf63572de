// Wiring the world's bus parts: one model per [[i2c_device]] and [[spi_device]], attached to its bus.
#include "sim/bus_parts.h"

// Copies a described part's wiring into the fields its bus model works with, and attaches one
// model per description. sim_world_wire_buses goes through the I2C devices and then the SPI
// devices, choosing the model by kind: whatever is not a climate sensor or a NOR flash becomes a
// register model.
void sim_i2c_target_wire(sim_i2c_target *t, const sim_world_i2c_device_t *d) {
    t->name = d->name;
    t->address = d->address;
    t->sda_line = d->sda.line;
    t->scl_line = d->scl.line;
}

void sim_spi_target_wire(sim_spi_target *t, const sim_world_spi_device_t *d) {
    t->name = d->name;
    t->sck_line = d->sck.line;
    t->mosi_line = d->mosi.line;
    t->miso_line = d->miso.line;
    // The chip select may be on any controller, so its controller is kept; the world file's reader
    // admits bus pins on GPIO0 only.
    t->cs_controller = d->cs.controller;
    t->cs_line = d->cs.line;
    t->mode = d->mode;
    t->max_hz = d->max_hz;
}

void sim_world_wire_buses(const sim_world_t *world) {
    for (size_t i = 0; i < world->n_i2c_devices; i++) {
        const sim_world_i2c_device_t *d = &world->i2c_devices[i];
        sim_i2c_attach(d->kind == SIM_PART_CLIMATE ? sim_i2c_climate_new(d) : sim_i2c_registers_new(d));
    }
    for (size_t i = 0; i < world->n_spi_devices; i++) {
        const sim_world_spi_device_t *d = &world->spi_devices[i];
        sim_spi_attach(d->kind == SIM_PART_NOR_FLASH ? sim_spi_nor_flash_new(d) : sim_spi_registers_new(d));
    }
}
