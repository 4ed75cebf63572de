// wifi.Radio: the board's one radio, outside the collected heap. Only the singleton so far; the radio's
// controls come with the wifi module proper.
#pragma once
#include "py/obj.h"

typedef struct {
    qn_obj_base_t base;
} wifi_radio_obj_t;

extern const qn_obj_type_t wifi_radio_type;
extern wifi_radio_obj_t common_hal_wifi_radio_obj;
