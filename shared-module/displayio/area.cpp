// Rectangle arithmetic of the display stack (area.h).
#include "shared-module/displayio/area.h"

// Works on rectangles whose x2 and y2 lie just outside, so a width is simply x2 - x1 and equal
// edges mean empty. Functions write their results to an area given by the caller and leave its
// next link alone, so an area can be updated while it is in a list. Apart from
// displayio_area_canon, which sorts reversed edges, they expect the lower edge first.
static int16_t min16(int16_t a, int16_t b) { return a < b ? a : b; }
static int16_t max16(int16_t a, int16_t b) { return a > b ? a : b; }

void displayio_area_copy(const displayio_area_t *src, displayio_area_t *dst) {
    dst->x1 = src->x1;
    dst->y1 = src->y1;
    dst->x2 = src->x2;
    dst->y2 = src->y2;
}

void displayio_area_shift(displayio_area_t *area, int16_t dx, int16_t dy) {
    area->x1 = (int16_t)(area->x1 + dx);
    area->y1 = (int16_t)(area->y1 + dy);
    area->x2 = (int16_t)(area->x2 + dx);
    area->y2 = (int16_t)(area->y2 + dy);
}

// The x axis is tested first, and on a miss there y1 and y2 of overlap are never written, so the
// result may be used only when this returns true. Areas that merely touch do not overlap: 0 to 8
// and 8 to 16 give 8 and 8.
bool displayio_area_compute_overlap(const displayio_area_t *a, const displayio_area_t *b, displayio_area_t *overlap) {
    overlap->x1 = max16(a->x1, b->x1);
    overlap->x2 = min16(a->x2, b->x2);
    if (overlap->x1 >= overlap->x2) {
        return false;
    }
    overlap->y1 = max16(a->y1, b->y1);
    overlap->y2 = min16(a->y2, b->y2);
    return overlap->y1 < overlap->y2;
}

// Only equal edges count as empty; reversed ones do not.
bool displayio_area_empty(const displayio_area_t *a) {
    return a->x1 == a->x2 || a->y1 == a->y2;
}

void displayio_area_canon(displayio_area_t *a) {
    if (a->x1 > a->x2) {
        int16_t t = a->x1;
        a->x1 = a->x2;
        a->x2 = t;
    }
    if (a->y1 > a->y2) {
        int16_t t = a->y1;
        a->y1 = a->y2;
        a->y2 = t;
    }
}

// An empty area is ignored, as its leftover corner would otherwise stretch the result. u may be
// the same object as a or b, which lets callers grow an area in place.
void displayio_area_union(const displayio_area_t *a, const displayio_area_t *b, displayio_area_t *u) {
    if (displayio_area_empty(a)) {
        displayio_area_copy(b, u);
        return;
    }
    if (displayio_area_empty(b)) {
        displayio_area_copy(a, u);
        return;
    }
    u->x1 = min16(a->x1, b->x1);
    u->y1 = min16(a->y1, b->y1);
    u->x2 = max16(a->x2, b->x2);
    u->y2 = max16(a->y2, b->y2);
}

uint32_t displayio_area_width(const displayio_area_t *a) {
    // Subtracting in 32 bits holds the widest span: -32768 to 32767 gives 65535.
    return (uint32_t)((int32_t)a->x2 - a->x1);
}

uint32_t displayio_area_height(const displayio_area_t *a) {
    return (uint32_t)((int32_t)a->y2 - a->y1);
}

uint32_t displayio_area_size(const displayio_area_t *a) {
    return displayio_area_width(a) * displayio_area_height(a);
}

bool displayio_area_equal(const displayio_area_t *a, const displayio_area_t *b) {
    return a->x1 == b->x1 && a->y1 == b->y1 && a->x2 == b->x2 && a->y2 == b->y2;
}

// The first argument is the container and the second the area tested; equal areas contain each
// other.
bool displayio_area_contains(const displayio_area_t *b, const displayio_area_t *a) {
    return a->x1 >= b->x1 && a->x2 <= b->x2 && a->y1 >= b->y1 && a->y2 <= b->y2;
}

// Mirrors within whole first and then exchanges the axes relative to its corner. When mirroring,
// transformed must not be the same object as original, because x1 is written before original->x1
// is read.
void displayio_area_transform_within(bool mirror_x, bool mirror_y, bool transpose_xy, const displayio_area_t *original,
                                     const displayio_area_t *whole, displayio_area_t *transformed) {
    if (mirror_x) {
        // In a whole from 0 to 100, the span 10 to 30 mirrors to 70 to 90.
        transformed->x1 = (int16_t)(whole->x1 + whole->x2 - original->x2);
        transformed->x2 = (int16_t)(whole->x1 + whole->x2 - original->x1);
    } else {
        transformed->x1 = original->x1;
        transformed->x2 = original->x2;
    }
    if (mirror_y) {
        transformed->y1 = (int16_t)(whole->y1 + whole->y2 - original->y2);
        transformed->y2 = (int16_t)(whole->y1 + whole->y2 - original->y1);
    } else {
        transformed->y1 = original->y1;
        transformed->y2 = original->y2;
    }
    if (transpose_xy) {
        // The y edges are saved because the next two lines overwrite them before they are moved to
        // x.
        int16_t y1 = transformed->y1;
        int16_t y2 = transformed->y2;
        transformed->y1 = (int16_t)(transformed->x1 - whole->x1 + whole->y1);
        transformed->y2 = (int16_t)(transformed->x2 - whole->x1 + whole->y1);
        transformed->x1 = (int16_t)(y1 - whole->y1 + whole->x1);
        transformed->x2 = (int16_t)(y2 - whole->y1 + whole->x1);
    }
}
