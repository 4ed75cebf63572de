// The quadrature decoder: a table of the quarter step each change of levels stands for (changes of both
// lines at once are unknown and count nothing), summed until a whole divisor's worth is reached.
#include "shared-module/rotaryio/softencoder.h"

// Index old_state * 4 + new_state, states A << 1 | B.
static const int8_t transitions[16] = {
    0, -1, +1, 0,  //
    +1, 0, 0, -1,  //
    -1, 0, 0, +1,  //
    0, +1, -1, 0,  //
};

void shared_module_softencoder_state_init(softencoder_t *self, uint8_t quiescent_state) {
    self->state = quiescent_state & 3;
    self->sub_count = 0;
    self->position = 0;
}

void shared_module_softencoder_state_update(softencoder_t *self, uint8_t new_state) {
    new_state &= 3;
    int sub = self->sub_count + transitions[self->state * 4 + new_state];
    self->state = new_state;
    if (sub >= self->divisor) {
        self->position = self->position + 1;
        sub = 0;
    } else if (sub <= -self->divisor) {
        self->position = self->position - 1;
        sub = 0;
    }
    self->sub_count = (int8_t)sub;
}
