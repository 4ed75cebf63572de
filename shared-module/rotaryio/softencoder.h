// The quadrature decoder of rotaryio: quarter steps from the two lines' levels, counted into detents.
// Updated in interrupt context; the interpreter reads and writes position with single word accesses.
#pragma once
#include <stdint.h>
#include "py/obj.h"

typedef struct {
    uint8_t state;      // last levels, A << 1 | B
    int8_t sub_count;   // quarter steps since the last counted step
    int8_t divisor;     // quarter steps per counted step
    volatile qn_int_t position;
} softencoder_t;

void shared_module_softencoder_state_init(softencoder_t *self, uint8_t quiescent_state);
void shared_module_softencoder_state_update(softencoder_t *self, uint8_t new_state);
