// libFuzzer target for the world-file reader: arbitrary bytes as a world file. A file is either refused
// with "w.toml:LINE: reason" (terminated within the buffer) or read into a description whose parts name
// existing lines, have terminated names and presses in time order, bus parts whose sizes and addresses
// the models can take, and access points and hosts within their ranges.
#include <stdlib.h>
#include <string.h>
#include "sim/gpio.h"
#include "sim/world_file.h"

// Aborts on the first false condition, so a broken promise of the parser stops the fuzzer on the
// input that caused it. The entry point parses the bytes once and then takes one of two paths: a
// refusal has only its error text examined, while an accepted description has its tables walked
// entry by entry. Each count is held against its limit before the loop that indexes by it, so an
// excessive count aborts instead of leading the loop past the array. The description is static and
// keeps what earlier inputs left in it when the next parse begins.
static void check(bool ok) {
    if (!ok) {
        abort();
    }
}

static void check_name(const char *name) {
    check(memchr(name, '\0', SIM_WORLD_NAME_MAX) != nullptr && name[0] != '\0');
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static sim_world_t world;
    char error[128];
    // The nonzero filling means that a terminator found after a refusal was written by the parser
    // and was not there by chance.
    memset(error, 0x5A, sizeof error);
    if (!sim_world_parse("w.toml", (const char *)data, size, &world, error, sizeof error)) {
        check(memchr(error, '\0', sizeof error) != nullptr && strncmp(error, "w.toml:", 7) == 0);
        return 0;
    }
    check(world.n_leds <= SIM_WORLD_MAX_PARTS && world.n_buttons <= SIM_WORLD_MAX_PARTS);
    for (size_t i = 0; i < world.n_leds; i++) {
        check_name(world.leds[i].name);
        check(sim_gpio_line_exists(world.leds[i].pin.controller, world.leds[i].pin.line));
    }
    for (size_t i = 0; i < world.n_buttons; i++) {
        const sim_world_button_t &b = world.buttons[i];
        check_name(b.name);
        check(sim_gpio_line_exists(b.pin.controller, b.pin.line) && b.n_presses <= SIM_WORLD_MAX_PRESSES);
        // Starts at the second press, as the first has no predecessor. A press at 100 held for 50
        // allows the next from 150 on; the 64-bit sum keeps a late press with a long hold from
        // wrapping to a small number.
        for (size_t j = 1; j < b.n_presses; j++) {
            check(b.presses[j].at_ms >= (uint64_t)b.presses[j - 1].at_ms + b.presses[j - 1].hold_ms);
        }
    }
    check(world.n_i2c_devices <= SIM_WORLD_MAX_BUS_PARTS && world.n_spi_devices <= SIM_WORLD_MAX_BUS_PARTS);
    for (size_t i = 0; i < world.n_i2c_devices; i++) {
        const sim_world_i2c_device_t &d = world.i2c_devices[i];
        check_name(d.name);
        // 0x08 to 0x77 are the 7-bit I2C addresses outside the two reserved groups at the ends.
        check(d.address >= 0x08 && d.address <= 0x77 && d.sda.line < 30 && d.scl.line < 30);
        check(d.kind != SIM_PART_REGISTERS || (d.registers.size >= 1 && d.registers.size <= 256));
    }
    for (size_t i = 0; i < world.n_spi_devices; i++) {
        const sim_world_spi_device_t &d = world.spi_devices[i];
        check_name(d.name);
        check(sim_gpio_line_exists(d.cs.controller, d.cs.line) && d.mode <= 3 && d.max_hz >= 1);
        check(d.kind != SIM_PART_REGISTERS || (d.registers.size >= 1 && d.registers.size <= 128));
        // A power of two shares no bit with its predecessor: 65536 & 65535 is 0, while 98304 &
        // 98303 leaves 65536 and aborts.
        check(d.kind != SIM_PART_NOR_FLASH || (d.flash_size >= 65536 && (d.flash_size & (d.flash_size - 1)) == 0));
    }
    check(world.n_access_points <= SIM_WORLD_MAX_PARTS && world.n_hosts <= SIM_WORLD_MAX_PARTS);
    for (size_t i = 0; i < world.n_access_points; i++) {
        const sim_world_access_point_t &ap = world.access_points[i];
        size_t ssid = strnlen(ap.ssid, sizeof ap.ssid), password = strnlen(ap.password, sizeof ap.password);
        check(ssid >= 1 && ssid <= SIM_WORLD_SSID_MAX && password <= SIM_WORLD_PASSWORD_MAX);
        check(ap.channel >= 1 && ap.channel <= 14 && ap.rssi <= 0 && ap.network >= 1 && ap.network <= 254);
        check(ap.security <= SIM_AP_ENTERPRISE && ap.behaviour <= SIM_AP_DROPS);
        // Comparing the two truth values refuses both mismatches, an open network with a password
        // and a secured one without.
        check((ap.security == SIM_AP_OPEN) == (password == 0));
    }
    for (size_t i = 0; i < world.n_hosts; i++) {
        check(memchr(world.hosts[i].name, '\0', SIM_WORLD_HOST_NAME_MAX) != nullptr && world.hosts[i].name[0] != '\0');
        check(world.hosts[i].address[0] == 127);
    }
    return 0;
}
