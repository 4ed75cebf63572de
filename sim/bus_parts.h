// The bus parts a world file can wire: an I2C register file, an I2C temperature and humidity sensor, an
// SPI register file and an SPI NOR flash. Each answers its protocol and logs misuse of it.
#pragma once
#include "sim/i2c_bus.h"
#include "sim/spi_bus.h"
#include "sim/world_file.h"

// Made once per session from the world's description (which must outlive them).
sim_i2c_target *sim_i2c_registers_new(const sim_world_i2c_device_t *d);
sim_i2c_target *sim_i2c_climate_new(const sim_world_i2c_device_t *d);
sim_spi_target *sim_spi_registers_new(const sim_world_spi_device_t *d);
sim_spi_target *sim_spi_nor_flash_new(const sim_world_spi_device_t *d);

// Gives a target the name, address or lines and bus settings of its description.
void sim_i2c_target_wire(sim_i2c_target *t, const sim_world_i2c_device_t *d);
void sim_spi_target_wire(sim_spi_target *t, const sim_world_spi_device_t *d);

// Wires every bus part of the world to its pins.
void sim_world_wire_buses(const sim_world_t *world);

// The climate sensor's check byte: CRC-8 with polynomial 0x31, initial value 0xff, over `len` bytes.
uint8_t sim_climate_crc8(const uint8_t *data, size_t len);
