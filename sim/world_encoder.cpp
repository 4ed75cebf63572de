// The world's rotary encoders: two contacts to ground that close and open in quadrature as the shaft turns
// (A leads B clockwise), each change optionally chattering. Every change of a line waits until the board's
// interrupts have run, so the firmware sees each quarter step as a real encoder turned at this speed would.
#include "sim/world_encoder.h"
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include "platform/sim_irq.h"
#include "sim/board_time.h"
#include "sim/gpio.h"

namespace {
struct encoder_state {
    const sim_world_encoder_t *part;
    pthread_mutex_t lock;
    unsigned phase;  // 0..3 around the quadrature cycle; 0 is the detent, both contacts open
};
encoder_state states[SIM_WORLD_MAX_PARTS];
size_t n_states;

// Contacts closed (line driven low) in each phase, clockwise: A closes, B closes, A opens, B opens.
constexpr bool A_CLOSED[4] = {false, true, true, false};
constexpr bool B_CLOSED[4] = {false, false, true, true};

void set_contact(const sim_world_pin_t &pin, bool closed) {
    sim_gpio_external_drive(pin.controller, pin.line, closed ? SIM_DRIVE_LOW : SIM_DRIVE_NONE);
    sim_irq_wait_idle(1000);
}

void move_contact(const encoder_state &s, const sim_world_pin_t &pin, bool closed) {
    for (unsigned i = 0; i < s.part->bounce; i++) {
        set_contact(pin, closed);
        set_contact(pin, !closed);
    }
    set_contact(pin, closed);
}

void sleep_us(uint32_t us) {
    struct timespec ts = {(time_t)(us / 1000000), (long)(us % 1000000) * 1000};
    nanosleep(&ts, nullptr);
}

// Four quarter steps per detent, in the direction of the sign.
void turn(encoder_state &s, int32_t steps) {
    pthread_mutex_lock(&s.lock);
    for (int32_t quarter = 0; quarter < 4 * (steps < 0 ? -steps : steps); quarter++) {
        unsigned next = (s.phase + (steps > 0 ? 1 : 3)) % 4;
        if (A_CLOSED[next] != A_CLOSED[s.phase]) {
            move_contact(s, s.part->a, A_CLOSED[next]);
        } else {
            move_contact(s, s.part->b, B_CLOSED[next]);
        }
        s.phase = next;
        sleep_us(s.part->step_us);
    }
    pthread_mutex_unlock(&s.lock);
}

void *turn_thread(void *arg) {
    encoder_state &s = *(encoder_state *)arg;
    for (size_t i = 0; i < s.part->n_turns; i++) {
        sim_wait_until_us((uint64_t)s.part->turns[i].at_ms * 1000);
        turn(s, s.part->turns[i].steps);
    }
    return nullptr;
}
}  // namespace

bool sim_world_encoders_start(const sim_world_encoder_t *encoders, size_t n) {
    n_states = n;
    for (size_t i = 0; i < n; i++) {
        encoder_state &s = states[i];
        s.part = &encoders[i];
        s.lock = PTHREAD_MUTEX_INITIALIZER;
        s.phase = 0;
        if (encoders[i].n_turns == 0) {
            continue;
        }
        pthread_t t;
        if (pthread_create(&t, nullptr, turn_thread, &s) != 0) {
            return false;
        }
        pthread_detach(t);
    }
    return true;
}

bool sim_world_encoder_control(const char *line) {
    char verb[16], name[SIM_WORLD_NAME_MAX];
    long steps;
    char extra;
    if (sscanf(line, "%15s %31s %ld %c", verb, name, &steps, &extra) != 3 || strcmp(verb, "turn") != 0 ||
        steps < -100000 || steps > 100000) {
        return false;
    }
    for (size_t i = 0; i < n_states; i++) {
        if (strcmp(states[i].part->name, name) == 0) {
            turn(states[i], (int32_t)steps);
            return true;
        }
    }
    return false;
}
