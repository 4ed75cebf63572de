// The web workflow's field of the status bar (supervisor/shared/status_bar.h), its Wi-Fi part read from the
// station interface: the board's address when it has one, else "Wi-Fi: off" (radio off) or "Wi-Fi: No IP"
// (on, joined or not, without an address yet). The server's port joins it once the web workflow is built in.
// (The run loop, main/main.cpp, provides the run-state field.)
#include <stdio.h>
#include "platform/net/net_if.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/status_bar.h"

namespace {
struct wifi_field {
    bool on;
    uint32_t address;  // host order; 0: none
};
wifi_field shown;
bool shown_once;

wifi_field current(void) {
    struct net_if *station = net_if_get_wifi_sta();
    wifi_field f = {station != nullptr && net_if_is_up(station), 0};
    struct net_in_addr *a = f.on ? net_if_ipv4_get_global_addr(station, NET_ADDR_PREFERRED) : nullptr;
    if (a != nullptr) {
        f.address = net_in_addr_to_u32(a);
    }
    return f;
}
}  // namespace

void supervisor_web_workflow_status(void) {
    shown = current();
    shown_once = true;
    if (shown.address != 0) {
        char text[16];
        snprintf(text, sizeof text, "%u.%u.%u.%u", (unsigned)(shown.address >> 24), (unsigned)(shown.address >> 16 & 0xff),
                 (unsigned)(shown.address >> 8 & 0xff), (unsigned)(shown.address & 0xff));
        serial_write(text);
    } else {
        serial_write(shown.on ? "Wi-Fi: No IP" : "Wi-Fi: off");
    }
}

bool supervisor_web_workflow_status_dirty(void) {
    wifi_field now = current();
    return !shown_once || now.on != shown.on || now.address != shown.address;
}
