// The world file: what is wired to the simulated board's pins, read from TOML. Now LEDs and buttons; each
// kind of part is an array of tables ([[led]], [[button]]), so later kinds (I2C, SPI and UART parts,
// displays, Wi-Fi networks) come in as further arrays without changing these.
//
//   record = "leds.txt"        # LED transitions: "<board time in us> <name> on|off" per line
//   control = "board.ctl"      # a FIFO (made when missing) taking "press NAME" / "release NAME" lines
//   [[led]]
//   name = "red"; pin = "GP15" (a board name or PGPIO0_15); lit = "high" (or "low": wired to 3V3)
//   [[button]]
//   name = "a"; pin = "GP14"; to = "ground" (or "supply"); pull = "none" ("up", "down": a resistor
//   on the board); presses = [[500, 100], ...] (pressed at ms of board time, held for ms)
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

// [[display]]: name; model = "tft240x240" (240x240 glass at row 80 of a 240x320 RAM), "tft320x240",
// "oled128x128" (grayscale) on SPI with clock, mosi, cs, dc and an optional reset pin; or "oled128x64"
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

typedef struct {
    char record_path[SIM_WORLD_PATH_MAX];   // "" for none
    char control_path[SIM_WORLD_PATH_MAX];  // "" for none
    size_t n_leds;
    sim_world_led_t leds[SIM_WORLD_MAX_PARTS];
    size_t n_buttons;
    sim_world_button_t buttons[SIM_WORLD_MAX_PARTS];
    size_t n_displays;
    sim_world_display_t displays[SIM_WORLD_MAX_DISPLAYS];
} sim_world_t;

// Reads the text of a world file (path names it in messages). On an error returns false with
// "PATH:LINE: reason" in error.
bool sim_world_parse(const char *path, const char *text, size_t len, sim_world_t *world, char *error, size_t error_len);
// The world used when none is given: a LED on GP15 (lit when high) and a button on GP14 to ground, with
// no presses (the control FIFO, when given, can press it).
void sim_world_default(sim_world_t *world);
// The pin a name refers to (board name like GP26 or A0, or PGPIO0_26 / PCYW43_GPIO_00); false if none.
bool sim_world_find_pin(const char *name, sim_world_pin_t *pin);
