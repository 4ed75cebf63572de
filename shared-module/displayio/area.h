// Half-open rectangles of display or bitmap coordinates, chained into lists of areas to refresh, and the
// arithmetic the display stack does on them (widths and sizes in 32 bits, so large areas cannot wrap).
#pragma once
#include <stdbool.h>
#include <stdint.h>

typedef struct _displayio_area_t displayio_area_t;
struct _displayio_area_t {
    int16_t x1;
    int16_t y1;
    int16_t x2;  // x1 <= x < x2
    int16_t y2;
    displayio_area_t *next;  // the next area of a refresh list
};

void displayio_area_copy(const displayio_area_t *src, displayio_area_t *dst);  // coordinates only
void displayio_area_shift(displayio_area_t *area, int16_t dx, int16_t dy);
bool displayio_area_compute_overlap(const displayio_area_t *a, const displayio_area_t *b, displayio_area_t *overlap);
bool displayio_area_empty(const displayio_area_t *a);
void displayio_area_canon(displayio_area_t *a);
// An empty operand gives a copy of the other; two empty operands give a copy of b.
void displayio_area_union(const displayio_area_t *a, const displayio_area_t *b, displayio_area_t *u);
uint32_t displayio_area_width(const displayio_area_t *a);
uint32_t displayio_area_height(const displayio_area_t *a);
uint32_t displayio_area_size(const displayio_area_t *a);
bool displayio_area_equal(const displayio_area_t *a, const displayio_area_t *b);
// True when a lies completely inside b.
bool displayio_area_contains(const displayio_area_t *b, const displayio_area_t *a);
// original mirrored and/or transposed inside whole.
void displayio_area_transform_within(bool mirror_x, bool mirror_y, bool transpose_xy, const displayio_area_t *original,
                                     const displayio_area_t *whole, displayio_area_t *transformed);
