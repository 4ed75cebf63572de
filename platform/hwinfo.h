// Hardware information: the device's unique ID and the cause of the last reset; the simulated
// board sets both.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include "platform/util.h"

#define RESET_PIN BIT(0)
#define RESET_SOFTWARE BIT(1)
#define RESET_BROWNOUT BIT(2)
#define RESET_POR BIT(3)
#define RESET_WATCHDOG BIT(4)
#define RESET_DEBUG BIT(5)
#define RESET_SECURITY BIT(6)
#define RESET_LOW_POWER_WAKE BIT(7)
#define RESET_CPU_LOCKUP BIT(8)
#define RESET_PARITY BIT(9)
#define RESET_PLL BIT(10)
#define RESET_CLOCK BIT(11)
#define RESET_HARDWARE BIT(12)
#define RESET_USER BIT(13)
#define RESET_TEMPERATURE BIT(14)

// Copies up to `length` bytes of the ID; returns the count, or -ENOSYS when the board has none.
ssize_t hwinfo_get_device_id(uint8_t *buffer, size_t length);
int hwinfo_get_reset_cause(uint32_t *cause);
int hwinfo_clear_reset_cause(void);
int hwinfo_get_supported_reset_cause(uint32_t *supported);

// Simulated board: replace the ID (at most 32 bytes; length 0 = the board has none) and the reset cause.
void sim_hwinfo_set_device_id(const uint8_t *id, size_t length);
void sim_hwinfo_set_reset_cause(uint32_t cause);
