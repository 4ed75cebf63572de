// IPv4 addresses: the object's bytes and the dotted-form parser.
#include "shared-bindings/ipaddress/IPv4Address.h"
#include "py/nlr.h"
#include "py/objstr.h"
#include "py/parsenum.h"
#include "py/runtime.h"

// Keeps an IPv4 address as four bytes in written order and builds them from an integer whose
// lowest byte is the first part, so 0x0100A8C0 becomes 192.168.0.1. The parser yields the same
// integer form, so its result can be passed straight to common_hal_ipaddress_new_ipv4address.
qn_obj_t common_hal_ipaddress_new_ipv4address(uint32_t value) {
    ipaddress_ipv4address_obj_t *self = qn_obj_malloc(ipaddress_ipv4address_obj_t, &ipaddress_ipv4address_type);
    uint8_t bytes[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24)};
    common_hal_ipaddress_ipv4address_construct(self, bytes, sizeof bytes);
    return QN_OBJ_FROM_PTR(self);
}

void common_hal_ipaddress_ipv4address_construct(ipaddress_ipv4address_obj_t *self, const uint8_t *buf, size_t len) {
    self->ip_bytes = qn_obj_new_bytes(buf, len);
}

qn_obj_t common_hal_ipaddress_ipv4address_get_packed(ipaddress_ipv4address_obj_t *self) {
    return self->ip_bytes;
}

// One piece as a base-10 integer 0..255; false when it is no integer or out of range.
static bool parse_piece(const char *text, size_t len, uint32_t *value) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) != 0) {
        return false;  // not an integer literal
    }
    qn_obj_t n = qn_parse_num_integer(text, len, 10, nullptr);
    nlr_pop();
    // A number too large for a small int is refused before its value is read.
    if (!qn_obj_is_small_int(n) || QN_OBJ_SMALL_INT_VALUE(n) < 0 || QN_OBJ_SMALL_INT_VALUE(n) > 255) {
        return false;
    }
    *value = (uint32_t)QN_OBJ_SMALL_INT_VALUE(n);
    return true;
}

bool ipaddress_parse_ipv4address(const char *text, size_t len, uint32_t *out) {
    size_t dots[3];
    size_t n_dots = 0;
    for (size_t i = 0; i < len; i++) {
        if (text[i] == '.') {
            // Further dots are counted but not stored: 1.2.3.4.5 gives 4 and fails without writing
            // past the array.
            if (n_dots < 3) {
                dots[n_dots] = i;
            }
            n_dots++;
        }
    }
    if (n_dots != 3) {
        return false;
    }
    *out = 0;
    size_t start = 0;
    for (int piece = 0; piece < 4; piece++) {
        size_t end = piece < 3 ? dots[piece] : len;
        uint32_t value;
        if (!parse_piece(text + start, end - start, &value)) {
            return false;
        }
        *out |= value << (8 * piece);
        start = end + 1;
    }
    return true;
}
