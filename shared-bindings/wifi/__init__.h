// The wifi module: the board's one radio (wifi.radio), the set-up that brings it up, its reset after a
// run and its collector root; the enumerations shared by the classes.
#pragma once
#include <stdbool.h>
#include "py/obj.h"
#include "py/enum.h"

extern const qn_obj_type_t wifi_authmode_type;
extern const qn_obj_type_t wifi_power_management_type;
extern const qn_obj_type_t wifi_packet_type;

typedef enum {
    AUTHMODE_OPEN = 1,
    AUTHMODE_WEP = 2,
    AUTHMODE_WPA = 4,
    AUTHMODE_WPA2 = 8,
    AUTHMODE_WPA3 = 16,
    AUTHMODE_PSK = 32,
    AUTHMODE_ENTERPRISE = 64,
} wifi_authmode_t;

typedef enum {
    POWER_MANAGEMENT_NONE = 0,
    POWER_MANAGEMENT_MIN = 1,
    POWER_MANAGEMENT_MAX = 2,
    POWER_MANAGEMENT_UNKNOWN = 3,
} wifi_power_management_t;

// The AuthMode members set in a mask, as a list in ascending bit order.
qn_obj_t wifi_authmode_list(uint32_t mask);
qn_obj_t wifi_power_management_obj(wifi_power_management_t value);

// The one-time set-up (on import, or by a supervisor workflow when user_initiated is false); later
// calls only switch the radio on for a program when a workflow had set it up.
void common_hal_wifi_init(bool user_initiated);
// After every run: a radio the program set up is switched off; a scan (which lives on the program's heap)
// is forgotten in any case.
void wifi_user_reset(void);
// The collector's root: the current scan.
void common_hal_wifi_gc_collect(void);
// OSError with the positive number, after naming the error on the kernel console.
QN_NORETURN void wifi_raise_zephyr_error(int err);
