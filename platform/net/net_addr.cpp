// Text forms of IPv4 addresses, as the stack writes and reads them: four decimal numbers and dots, nothing else.
#include "platform/errno_codes.h"
#include "platform/net/socket.h"
#include <stdio.h>

char *net_addr_ntop(int family, const void *src, char *dst, size_t size) {
    if (family != NET_AF_INET || src == nullptr || dst == nullptr) {
        return nullptr;
    }
    const uint8_t *b = (const uint8_t *)src;
    int n = snprintf(dst, size, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return n > 0 && (size_t)n < size ? dst : nullptr;
}

int net_addr_pton(int family, const char *src, void *dst) {
    if (family != NET_AF_INET || src == nullptr || dst == nullptr) {
        return -EINVAL;
    }
    uint8_t out[4];
    for (int part = 0; part < 4; part++) {
        if (*src < '0' || *src > '9') {
            return -EINVAL;
        }
        unsigned value = 0;
        int digits = 0;
        while (*src >= '0' && *src <= '9') {
            value = value * 10 + (unsigned)(*src++ - '0');
            if (++digits > 3 || value > 255) {
                return -EINVAL;
            }
        }
        out[part] = (uint8_t)value;
        if (*src != (part < 3 ? '.' : '\0')) {
            return -EINVAL;
        }
        src += part < 3;
    }
    uint8_t *d = (uint8_t *)dst;
    for (int i = 0; i < 4; i++) {
        d[i] = out[i];
    }
    return 0;
}
