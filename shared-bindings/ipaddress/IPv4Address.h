// ipaddress.IPv4Address: an IPv4 address as 4 bytes in network order (first dotted number first).
#pragma once
#include "py/obj.h"

typedef struct {
    qn_obj_base_t base;
    qn_obj_t ip_bytes;  // a bytes object of length 4
} ipaddress_ipv4address_obj_t;

extern const qn_obj_type_t ipaddress_ipv4address_type;

// From a 32-bit value stored least significant byte first (an address word of the stack reads in order).
qn_obj_t common_hal_ipaddress_new_ipv4address(uint32_t value);
void common_hal_ipaddress_ipv4address_construct(ipaddress_ipv4address_obj_t *self, const uint8_t *buf, size_t len);
qn_obj_t common_hal_ipaddress_ipv4address_get_packed(ipaddress_ipv4address_obj_t *self);
// Four dotted numbers 0..255, each as an integer literal may be written in base 10 (blanks around it, a
// sign, underscores); the first number lands in the lowest byte of *out.
bool ipaddress_parse_ipv4address(const char *text, size_t len, uint32_t *out);
