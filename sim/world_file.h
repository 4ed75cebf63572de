// The world file: what is wired to the simulated board's pins, read from TOML. Now LEDs, buttons, I2C and
// SPI parts, Wi-Fi access points and hosts, serial peers and rotary encoders; each kind of part is an array of
// tables ([[led]], [[button]], [[i2c_device]], [[spi_device]], [[access_point]], [[host]], [[uart]],
// [[encoder]]), so later kinds (displays) come in as further arrays.
//
//   record = "leds.txt"        # LED transitions: "<board time in us> <name> on|off" per line
//   control = "board.ctl"      # a FIFO (made when missing) taking "press NAME" / "release NAME" lines
//   [[led]]
//   name = "red"; pin = "GP15" (a board name or PGPIO0_15); lit = "high" (or "low": wired to 3V3)
//   [[button]]
//   name = "a"; pin = "GP14"; to = "ground" (or "supply"); pull = "none" ("up", "down": a resistor
//   on the board); presses = [[500, 100], ...] (pressed at ms of board time, held for ms)
//   [[access_point]]
//   ssid = "home"; security = "wpa2" ("open", "wep", "wpa", "wpa3", "enterprise"); password = "..." (none
//   when open); channel = 6 (1-14); rssi = -50; bssid = "02:4b:56:00:01:01"; network = 1 (the K of
//   127.0.K.N; default: its place in the file); behaviour = "accepts" ("rejects", "absent", "silent",
//   "drops" with drop_at_ms = board time)
//   [[host]]
//   name = "server.lan"; address = "127.0.0.1" (127.0.0.0/8 only)
#pragma once
#include <stddef.h>
#include <stdint.h>

#define SIM_WORLD_MAX_PARTS 32
#define SIM_WORLD_MAX_PRESSES 64
#define SIM_WORLD_NAME_MAX 32
#define SIM_WORLD_PATH_MAX 256

typedef struct {
    uint8_t controller;  // position in the board's controller table
    uint8_t line;
} sim_world_pin_t;

typedef struct {
    char name[SIM_WORLD_NAME_MAX];
    sim_world_pin_t pin;
    bool lit_when_high;
} sim_world_led_t;

typedef struct {
    uint32_t at_ms;
    uint32_t hold_ms;
} sim_world_press_t;

typedef struct {
    char name[SIM_WORLD_NAME_MAX];
    sim_world_pin_t pin;
    bool to_supply;  // pressed drives the line high (else low)
    uint8_t pull;    // sim_pull_t of a resistor on the board
    size_t n_presses;
    sim_world_press_t presses[SIM_WORLD_MAX_PRESSES];  // in time order
} sim_world_button_t;

// [[uart]]: a serial peer on the board's lines. name; tx = the board's TX pin (the peer listens there), rx =
// the board's RX pin (the peer drives it), at least one; peer = "pty" (path = a symlink made to a
// pseudo-terminal whose settings, as its user sets them, are the peer's), "loopback" (a wire from tx to rx:
// both needed) or "echo" (sends back what it receives without error, with baudrate = 9600, bits = 8,
// parity = "none" / "even" / "odd", stop = 1).
typedef enum : uint8_t { SIM_WORLD_UART_PTY, SIM_WORLD_UART_LOOPBACK, SIM_WORLD_UART_ECHO } sim_world_uart_peer_t;
typedef struct {
    char name[SIM_WORLD_NAME_MAX];
    bool has_tx, has_rx;
    sim_world_pin_t tx, rx;
    sim_world_uart_peer_t peer;
    char path[SIM_WORLD_PATH_MAX];
    uint32_t baudrate;
    uint8_t bits, parity, stop;  // parity: 0 none, 1 odd, 2 even (sim_uart_parity_t)
} sim_world_uart_t;

// [[encoder]]: a quadrature rotary encoder, both contacts to ground (the board's pull-ups give the levels).
// name; a, b = its pins; turns = [[at_ms, steps], ...] (detents at ms of board time, negative: the other
// way, in time order); step_us = 1000 (time between quarter steps); bounce = 0 (times each contact chatters
// open and closed again when it changes). The control FIFO's "turn NAME STEPS" turns it at once.
typedef struct {
    uint32_t at_ms;
    int32_t steps;
} sim_world_turn_t;
typedef struct {
    char name[SIM_WORLD_NAME_MAX];
    sim_world_pin_t a, b;
    uint32_t step_us;
    uint8_t bounce;
    size_t n_turns;
    sim_world_turn_t turns[SIM_WORLD_MAX_PRESSES];
} sim_world_encoder_t;

// [[display]]: name; model = "tft240x240" (240x240 glass at row 80 of a 240x320 RAM), "tft320x240",
// "oled128x128" (grayscale) on SPI with sck, mosi, cs, dc and an optional reset pin; or "oled128x64"
// (monochrome) on I2C with sda, scl and address (default 0x3C).
typedef enum { SIM_DISPLAY_TFT240X240, SIM_DISPLAY_TFT320X240, SIM_DISPLAY_OLED128X128, SIM_DISPLAY_OLED128X64 }
    sim_display_model_t;
#define SIM_WORLD_MAX_DISPLAYS 4

typedef struct {
    char name[SIM_WORLD_NAME_MAX];
    sim_display_model_t model;
    sim_world_pin_t clock, mosi, cs, dc, reset;  // SPI models
    bool has_reset;
    sim_world_pin_t sda, scl;  // the I2C model
    uint8_t address;
} sim_world_display_t;
// Bus parts. [[i2c_device]]: name; kind = "registers" or "climate"; sda, scl (pins of one I2C
// controller); address (7-bit). registers: initial values from register 0 (size = 256 by default),
// read_only = [register numbers that refuse writes]. climate: a temperature and humidity sensor with a
// CRC-8 checked protocol, temperature (degrees C, -45..130), humidity (% RH, 0..100), serial (32-bit).
// [[spi_device]]: name; kind = "registers" or "nor_flash"; sck, mosi, miso (pins of one SPI
// controller), cs (any pin, active low); mode (0-3, default 0); max_hz (default 10000000).
// registers: as above with 128 registers (size up to 128). nor_flash: size (bytes, a power of two from
// 65536 to 16777216, default 2097152), jedec_id = [maker, type, capacity], page_program_us (default
// 700), sector_erase_us (default 45000), chip_erase_us (default 2000000).
#define SIM_WORLD_MAX_BUS_PARTS 8
typedef enum : uint8_t { SIM_PART_REGISTERS, SIM_PART_CLIMATE, SIM_PART_NOR_FLASH } sim_world_bus_kind_t;

typedef struct {
    uint16_t size;
    uint8_t values[256];
    uint8_t read_only[32];  // one bit per register
} sim_world_registers_t;

typedef struct {
    char name[SIM_WORLD_NAME_MAX];
    sim_world_bus_kind_t kind;
    sim_world_pin_t sda, scl;
    uint8_t address;
    sim_world_registers_t registers;
    double temperature, humidity;
    uint32_t serial;
} sim_world_i2c_device_t;

typedef struct {
    char name[SIM_WORLD_NAME_MAX];
    sim_world_bus_kind_t kind;
    sim_world_pin_t sck, mosi, miso, cs;
    uint8_t mode;
    uint32_t max_hz;
    sim_world_registers_t registers;
    uint32_t flash_size;
    uint8_t jedec_id[3];
    uint32_t page_program_us, sector_erase_us, chip_erase_us;
} sim_world_spi_device_t;

// Wi-Fi: an access point in the air around the board, and what it does when the board joins.
typedef enum {
    SIM_AP_ACCEPTS,  // the right password (or none, when open) joins
    SIM_AP_REJECTS,  // every password is refused
    SIM_AP_ABSENT,   // out of range: never seen, never joined
    SIM_AP_SILENT,   // seen in scans, but never answers a join
    SIM_AP_DROPS,    // accepts until drop_at_ms of board time, then drops its stations and goes away
} sim_ap_behaviour_t;
typedef enum { SIM_AP_OPEN, SIM_AP_WEP, SIM_AP_WPA, SIM_AP_WPA2, SIM_AP_WPA3, SIM_AP_ENTERPRISE } sim_ap_security_t;

#define SIM_WORLD_SSID_MAX 32
#define SIM_WORLD_PASSWORD_MAX 64
#define SIM_WORLD_HOST_NAME_MAX 64

typedef struct {
    char ssid[SIM_WORLD_SSID_MAX + 1];
    uint8_t security;  // sim_ap_security_t
    char password[SIM_WORLD_PASSWORD_MAX + 1];
    uint8_t channel;   // 1-14
    int8_t rssi;       // dBm
    uint8_t bssid[6];
    uint8_t behaviour;  // sim_ap_behaviour_t
    uint32_t drop_at_ms;
    uint8_t network;  // K of its addresses 127.0.K.N (gateway 127.0.K.1)
} sim_world_access_point_t;

// A name the board's resolver knows, with its address (on 127.0.0.0/8).
typedef struct {
    char name[SIM_WORLD_HOST_NAME_MAX];
    uint8_t address[4];
} sim_world_host_t;

typedef struct {
    char record_path[SIM_WORLD_PATH_MAX];   // "" for none
    char control_path[SIM_WORLD_PATH_MAX];  // "" for none
    size_t n_leds;
    sim_world_led_t leds[SIM_WORLD_MAX_PARTS];
    size_t n_buttons;
    sim_world_button_t buttons[SIM_WORLD_MAX_PARTS];
    size_t n_displays;
    sim_world_display_t displays[SIM_WORLD_MAX_DISPLAYS];
    size_t n_i2c_devices;
    sim_world_i2c_device_t i2c_devices[SIM_WORLD_MAX_BUS_PARTS];
    size_t n_spi_devices;
    sim_world_spi_device_t spi_devices[SIM_WORLD_MAX_BUS_PARTS];
    size_t n_access_points;
    sim_world_access_point_t access_points[SIM_WORLD_MAX_PARTS];
    size_t n_hosts;
    sim_world_host_t hosts[SIM_WORLD_MAX_PARTS];
    size_t n_uarts;
    sim_world_uart_t uarts[SIM_WORLD_MAX_PARTS];
    size_t n_encoders;
    sim_world_encoder_t encoders[SIM_WORLD_MAX_PARTS];
} sim_world_t;

// Reads the text of a world file (path names it in messages). On an error returns false with
// "PATH:LINE: reason" in error.
bool sim_world_parse(const char *path, const char *text, size_t len, sim_world_t *world, char *error, size_t error_len);
// The world used when none is given: a LED on GP15 (lit when high) and a button on GP14 to ground, with
// no presses (the control FIFO, when given, can press it).
void sim_world_default(sim_world_t *world);
// The pin a name refers to (board name like GP26 or A0, or PGPIO0_26 / PCYW43_GPIO_00); false if none.
bool sim_world_find_pin(const char *name, sim_world_pin_t *pin);
