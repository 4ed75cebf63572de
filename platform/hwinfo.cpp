// Hardware information of the simulated board: a fixed 8-byte ID unless the host program sets
// another, and a reset cause that starts as power-on.
#include "platform/hwinfo.h"
#include <pthread.h>
#include <string.h>
#include "platform/errno_codes.h"

// Keeps the board's ID and reset cause in static state under one mutex, so the simulator's setters
// can run while firmware threads read. Setters replace what the getters then return. The ID length
// doubles as the presence flag: zero means the board has none.
#define ID_MAX 32
#define SUPPORTED_CAUSES (RESET_PIN | RESET_SOFTWARE | RESET_BROWNOUT | RESET_POR | RESET_WATCHDOG | RESET_DEBUG)

static pthread_mutex_t hwinfo_lock = PTHREAD_MUTEX_INITIALIZER;
static uint8_t device_id[ID_MAX] = {0xE6, 0x61, 0x48, 0x04, 0x03, 0x5A, 0x2B, 0x37};
static size_t device_id_len = 8;
static uint32_t reset_cause = RESET_POR;

ssize_t hwinfo_get_device_id(uint8_t *buffer, size_t length) {
    pthread_mutex_lock(&hwinfo_lock);
    if (device_id_len == 0) {
        pthread_mutex_unlock(&hwinfo_lock);
        return -ENOSYS;
    }
    // A short buffer gets a truncated ID without an error: 4 bytes of room for an 8-byte ID
    // returns 4.
    size_t n = length < device_id_len ? length : device_id_len;
    memcpy(buffer, device_id, n);
    pthread_mutex_unlock(&hwinfo_lock);
    return (ssize_t)n;
}

int hwinfo_get_reset_cause(uint32_t *cause) {
    pthread_mutex_lock(&hwinfo_lock);
    *cause = reset_cause;
    pthread_mutex_unlock(&hwinfo_lock);
    return 0;
}

int hwinfo_clear_reset_cause(void) {
    pthread_mutex_lock(&hwinfo_lock);
    reset_cause = 0;
    pthread_mutex_unlock(&hwinfo_lock);
    return 0;
}

int hwinfo_get_supported_reset_cause(uint32_t *supported) {
    *supported = SUPPORTED_CAUSES;
    return 0;
}

void sim_hwinfo_set_device_id(const uint8_t *id, size_t length) {
    pthread_mutex_lock(&hwinfo_lock);
    // A null id or zero length removes the ID, and a length of 40 is cut to 32.
    device_id_len = id == NULL ? 0 : (length < ID_MAX ? length : ID_MAX);
    if (device_id_len > 0) {
        memcpy(device_id, id, device_id_len);
    }
    pthread_mutex_unlock(&hwinfo_lock);
}

void sim_hwinfo_set_reset_cause(uint32_t cause) {
    pthread_mutex_lock(&hwinfo_lock);
    // Stored as given, without checking against SUPPORTED_CAUSES.
    reset_cause = cause;
    pthread_mutex_unlock(&hwinfo_lock);
}
