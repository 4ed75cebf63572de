// libFuzzer target for the computer's side of the USB port: a configuration descriptor as a board might
// send it, walked for the drive's and the serial ports' endpoints (without a connection the interface
// names read as empty, so only the drive's are taken). Every endpoint found must come from an endpoint
// descriptor inside the input.
#include <stdint.h>
#include <string.h>
#include "sim/host/usb_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static usb_host_t h = USB_HOST_INIT;
    h.msc_in = h.msc_out = 0;
    usb_host_find_functions(&h, data, (int)(size < 4096 ? size : 4096));
    const uint8_t found[2] = {h.msc_in, h.msc_out};
    for (uint8_t ep : found) {
        bool seen = ep == 0;
        for (size_t i = 0; !seen && i + 3 <= size; i++) {
            seen = data[i] >= 7 && data[i + 1] == 5 && data[i + 2] == ep;
        }
        if (!seen) {
            __builtin_trap();
        }
    }
    return 0;
}
