// Random numbers from the host: getrandom() for the cryptographic source, a xorshift generator
// (seeded from getrandom unless the host program fixes the seed) for the fast one.
#include "platform/entropy.h"
#include <pthread.h>
#include <sys/random.h>
#include "platform/errno_codes.h"

static pthread_mutex_t rand_lock = PTHREAD_MUTEX_INITIALIZER;
// Guarded by rand_lock. Zero means not seeded yet, which makes next_locked() seed it on the first
// draw.
static uint64_t rand_state;
static bool csrand_failing;

int sys_csrand_get(void *dst, size_t len) {
    if (__atomic_load_n(&csrand_failing, __ATOMIC_ACQUIRE)) {
        return -EIO;
    }
    uint8_t *out = (uint8_t *)dst;
    // getrandom() may return fewer bytes than asked, so the loop goes on from where it stopped.
    while (len > 0) {
        ssize_t got = getrandom(out, len, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -EIO;
        }
        out += got;
        len -= (size_t)got;
    }
    return 0;
}

// xorshift64*: the state must never be 0.
static uint64_t next_locked(void) {
    if (rand_state == 0) {
        // If the kernel source fails, or yields 0, the constant keeps the generator going.
        if (sys_csrand_get(&rand_state, sizeof(rand_state)) != 0 || rand_state == 0) {
            rand_state = 0x9E3779B97F4A7C15ull;
        }
    }
    rand_state ^= rand_state >> 12;
    rand_state ^= rand_state << 25;
    rand_state ^= rand_state >> 27;
    return rand_state * 0x2545F4914F6CDD1Dull;
}

void sys_rand_get(void *dst, size_t len) {
    uint8_t *out = (uint8_t *)dst;
    // Held for the whole buffer, so that concurrent callers cannot interleave their draws within
    // one fill.
    pthread_mutex_lock(&rand_lock);
    while (len > 0) {
        uint64_t r = next_locked();
        // Low byte first. What is left of r is dropped: a 4-byte request uses up a whole 64-bit
        // step.
        for (int i = 0; i < 8 && len > 0; i++, len--) {
            *out++ = (uint8_t)(r >> (8 * i));
        }
    }
    pthread_mutex_unlock(&rand_lock);
}

uint32_t sys_rand32_get(void) {
    uint32_t r;
    sys_rand_get(&r, sizeof(r));
    return r;
}

void sim_entropy_seed(uint64_t seed) {
    pthread_mutex_lock(&rand_lock);
    // A seed of 0 would read as unseeded and bring in kernel randomness, so it is replaced to stay
    // repeatable.
    rand_state = seed ? seed : 0x9E3779B97F4A7C15ull;
    pthread_mutex_unlock(&rand_lock);
}

void sim_entropy_set_failing(bool failing) { __atomic_store_n(&csrand_failing, failing, __ATOMIC_RELEASE); }
