// libFuzzer target for the address texts the board reads: the stack's dotted-quad parser (net_addr_pton),
// checked against a plain model and by writing the result back, and ipaddress's dotted form, which accepts
// every text the stack's parser does, with the same bytes, and only four numbers 0..255.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include "platform/net/socket.h"
#include "py/interpreter.h"
#include "shared-bindings/ipaddress/IPv4Address.h"

extern "C" void *__libc_stack_end;

alignas(16) static byte heap[16 * 1024];
alignas(16) static byte pystack[KORVY_PYSTACK_SIZE_DEFAULT];

static void check(bool ok) {
    if (!ok) {
        abort();
    }
}

// The model: exactly four runs of 1 to 3 digits, each at most 255, joined by single dots.
static bool model_dotted(const char *text, uint8_t out[4]) {
    for (int part = 0; part < 4; part++) {
        int digits = 0;
        unsigned value = 0;
        while (text[digits] >= '0' && text[digits] <= '9') {
            value = value * 10 + (unsigned)(text[digits] - '0');
            digits++;
            if (digits > 3) {
                return false;
            }
        }
        if (digits == 0 || value > 255) {
            return false;
        }
        out[part] = (uint8_t)value;
        text += digits;
        if (*text != (part < 3 ? '.' : '\0')) {
            return false;
        }
        text++;
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 64) {
        return 0;
    }
    char text[65];
    memcpy(text, data, size);
    text[size] = '\0';
    uint8_t want[4];
    bool model_ok = model_dotted(text, want);
    struct net_in_addr addr;
    bool stack_ok = net_addr_pton(NET_AF_INET, text, &addr) == 0;
    check(stack_ok == model_ok);
    if (stack_ok) {
        check(memcmp(addr.s4_addr, want, 4) == 0);
        char back[NET_INET_ADDRSTRLEN];
        check(net_addr_ntop(NET_AF_INET, &addr, back, sizeof back) == back);
        struct net_in_addr again;
        check(net_addr_pton(NET_AF_INET, back, &again) == 0 && memcmp(&again, &addr, 4) == 0);
        check(net_addr_ntop(NET_AF_INET, &addr, back, strlen(back)) == nullptr);  // no room for the NUL
    }

    qn_interp_config_t config = {.parts = QN_INTERP_FULL, .clear_state = true,
                                 .stack_top = __libc_stack_end, .stack_limit = KORVY_STACK_SIZE,
                                 .heap = heap, .heap_size = sizeof(heap),
                                 .pystack = pystack, .pystack_size = sizeof(pystack)};
    qn_interp_start(&config);
    uint32_t value;
    bool accepted = ipaddress_parse_ipv4address(text, size, &value);
    if (stack_ok && strlen(text) == size) {  // the stack reads up to a NUL, ipaddress the whole text
        check(accepted && memcmp(&value, want, 4) == 0);
    }
    if (accepted) {
        size_t dots = 0;
        for (size_t i = 0; i < size; i++) {
            dots += text[i] == '.';
        }
        check(dots == 3);
    }
    qn_interp_stop();
    return 0;
}
