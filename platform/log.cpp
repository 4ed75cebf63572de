// printk and the logging back end: text goes into a ring buffer that tests read, and is echoed to
// a file or stderr when the host program asks for it.
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include "platform/kernel.h"

// Each message is formatted on the caller's stack, then copied under log_lock into the ring and,
// if set, the echo stream. printk and z_log_printf share emit; only the latter adds a prefix and a
// newline. Readers get a linear copy of the ring, not the ring itself.
#define LOG_RING_SIZE (32 * 1024)
#define LOG_LINE_MAX 1024

// Leaf lock: nothing is locked while it is held, so threads and handlers may both log.
static pthread_mutex_t log_lock = PTHREAD_MUTEX_INITIALIZER;
static char ring[LOG_RING_SIZE];
// ring_start is the oldest byte and ring_len the bytes held; the next write goes to their sum
// modulo the ring size.
static size_t ring_start, ring_len;
static char snapshot[LOG_RING_SIZE + 1];
static FILE *echo;

static void emit_locked(const char *text, size_t len) {
    if (len >= LOG_RING_SIZE) {
        text += len - LOG_RING_SIZE;
        len = LOG_RING_SIZE;
    }
    for (size_t i = 0; i < len; i++) {
        // Once the ring is full this index equals ring_start, so the oldest byte is overwritten
        // and the start moves on by one.
        ring[(ring_start + ring_len) % LOG_RING_SIZE] = text[i];
        if (ring_len < LOG_RING_SIZE) {
            ring_len++;
        } else {
            ring_start = (ring_start + 1) % LOG_RING_SIZE;
        }
    }
    if (echo) {
        fwrite(text, 1, len, echo);
        // sys_reboot ends with _exit, which would lose bytes still buffered for an echo file.
        fflush(echo);
    }
}

static void emit(const char *prefix, const char *fmt, va_list args, bool newline) {
    char line[LOG_LINE_MAX];
    size_t len = 0;
    if (prefix) {
        len = strlen(prefix);
        // The prefix must fit in line; z_log_printf passes at most 95 characters.
        memcpy(line, prefix, len);
    }
    int n = vsnprintf(line + len, sizeof(line) - len, fmt, args);
    if (n > 0) {
        // vsnprintf returns the untruncated length. After a 40-byte prefix, a 2000-character
        // message adds 983, making len 1023.
        len += (size_t)n < sizeof(line) - len ? (size_t)n : sizeof(line) - len - 1;
    }
    if (newline) {
        // A full line gives up its last character so that the newline still fits.
        if (len == sizeof(line) - 1) {
            len--;
        }
        line[len++] = '\n';
    }
    pthread_mutex_lock(&log_lock);
    emit_locked(line, len);
    pthread_mutex_unlock(&log_lock);
}

void vprintk(const char *fmt, va_list args) { emit(NULL, fmt, args, false); }

void printk(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vprintk(fmt, args);
    va_end(args);
}

int vsnprintk(char *str, size_t size, const char *fmt, va_list args) { return vsnprintf(str, size, fmt, args); }

int snprintk(char *str, size_t size, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = vsnprintk(str, size, fmt, args);
    va_end(args);
    return n;
}

void z_log_printf(const struct log_source *source, int level, const char *fmt, ...) {
    static const char *const tags[] = {"", "err", "wrn", "inf", "dbg"};
    uint64_t us = k_cycle_get_64();
    // For us = 3723004005, ms is 3723004 and the stamp reads 01:02:03.004,005.
    uint64_t ms = us / 1000;
    char prefix[96];
    snprintf(prefix, sizeof(prefix), "[%02u:%02u:%02u.%03u,%03u] <%s> %s: ", (unsigned)(ms / 3600000u),
             (unsigned)(ms / 60000u % 60u), (unsigned)(ms / 1000u % 60u), (unsigned)(ms % 1000u),
             (unsigned)(us % 1000u), tags[level >= 1 && level <= 4 ? level : 0], source->name);
    va_list args;
    va_start(args, fmt);
    emit(prefix, fmt, args, true);
    va_end(args);
}

const char *sim_log_text(void) {
    pthread_mutex_lock(&log_lock);
    // With ring_start 32760 and a full ring, the first copy takes 8 bytes and the second the other
    // 32760 from the front.
    size_t first = ring_len < LOG_RING_SIZE - ring_start ? ring_len : LOG_RING_SIZE - ring_start;
    memcpy(snapshot, ring + ring_start, first);
    memcpy(snapshot + first, ring, ring_len - first);
    snapshot[ring_len] = '\0';
    pthread_mutex_unlock(&log_lock);
    return snapshot;
}

void sim_log_clear(void) {
    pthread_mutex_lock(&log_lock);
    ring_start = ring_len = 0;
    pthread_mutex_unlock(&log_lock);
}

int sim_log_echo_to(const char *path) {
    FILE *target = NULL;
    if (path != NULL) {
        // Opened before the swap, so a failure leaves the current echo in place.
        target = strcmp(path, "-") == 0 ? stderr : fopen(path, "a");
        if (target == NULL) {
            return -EIO;
        }
    }
    pthread_mutex_lock(&log_lock);
    FILE *old = echo;
    echo = target;
    pthread_mutex_unlock(&log_lock);
    // Writers use echo only under log_lock, so after the swap none can still hold the old stream.
    if (old && old != stderr) {
        fclose(old);
    }
    return 0;
}
