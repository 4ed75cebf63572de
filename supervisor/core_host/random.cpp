// The core's random bytes for seeding (py/qnhost.h): the RTOS's entropy source.
#include "py/qnhost.h"
#include "platform/entropy.h"

void qn_host_random_bytes(void *buf, size_t len) {
    sys_rand_get(buf, len);
}
