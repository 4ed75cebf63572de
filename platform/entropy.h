// Random numbers: a cryptographic source (the host's kernel generator) and a fast one for
// non-security uses, which the host program or a test may seed for repeatable runs.
#pragma once
#include <stddef.h>
#include <stdint.h>

int sys_csrand_get(void *dst, size_t len);  // 0, or -EIO when the source fails
void sys_rand_get(void *dst, size_t len);
uint32_t sys_rand32_get(void);
static inline uint8_t sys_rand8_get(void) { return (uint8_t)sys_rand32_get(); }
static inline uint16_t sys_rand16_get(void) { return (uint16_t)sys_rand32_get(); }
static inline uint64_t sys_rand64_get(void) { return ((uint64_t)sys_rand32_get() << 32) | sys_rand32_get(); }

// Simulated board: fix the fast generator's sequence; make the cryptographic source fail.
void sim_entropy_seed(uint64_t seed);
void sim_entropy_set_failing(bool failing);
