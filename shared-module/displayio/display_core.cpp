// The display core: rotation transform, root group, clipping and refresh bookkeeping (display_core.h).
#include "shared-module/displayio/display_core.h"
#include <string.h>
#include "py/gc.h"
#include "shared-module/displayio/terminal_hook.h"
#include "supervisor/shared/tick.h"

// Keeps the state behind a display's refreshes: the transform its groups render through, the
// rectangle it covers and the flags that decide what is sent again. Construction fills the colour
// space, then derives transform and area from size and rotation; attaching a root group hands it
// that transform. A refresh is bracketed by start and finish calls, between which the areas to
// send are fetched, clipped and filled. Changing the rotation or the root group asks for a full
// refresh, and finishing a refresh clears that request.
void displayio_display_core_construct(displayio_display_core_t *self, uint16_t width, uint16_t height,
                                      int32_t rotation, uint16_t color_depth, bool grayscale,
                                      bool pixels_in_byte_share_row, uint8_t bytes_per_cell,
                                      bool reverse_pixels_in_byte, bool reverse_bytes_in_word) {
    memset(&self->colorspace, 0, sizeof(self->colorspace));
    self->colorspace.depth = (uint8_t)color_depth;
    self->colorspace.grayscale = grayscale;
    self->colorspace.grayscale_bit = (uint8_t)(8 - color_depth);
    self->colorspace.pixels_in_byte_share_row = pixels_in_byte_share_row;
    self->colorspace.bytes_per_cell = bytes_per_cell;
    self->colorspace.reverse_pixels_in_byte = reverse_pixels_in_byte;
    self->colorspace.reverse_bytes_in_word = reverse_bytes_in_word;
    self->colorspace.dither = false;
    self->current_group = nullptr;
    self->last_refresh = 0;
    self->full_refresh = true;
    self->refresh_in_progress = false;
    displayio_terminal_start(width, height);
    // Both sizes must be stored before set_rotation runs, since it derives the area and the
    // transform from them.
    self->width = width;
    self->height = height;
    displayio_display_core_set_rotation(self, rotation);
}

// Rebuilds area and transform from the stored width and height, which it only reads, so repeated
// calls do not build on each other. For 320 by 240 at 90 degrees the area becomes 240 by 320, x
// starts at 240 and dx is -1.
void displayio_display_core_set_rotation(displayio_display_core_t *self, int32_t rotation) {
    int32_t r = rotation % 360;
    // The remainder keeps the sign of the dividend: -90 stays -90 and becomes 270 here.
    if (r < 0) {
        r += 360;
    }
    self->rotation = (uint16_t)r;
    displayio_buffer_transform_t *t = &self->transform;
    *t = {0, 0, 1, 1, 1, 0, 0, false, false, false};
    if (r == 180) {
        t->mirror_x = true;
        t->mirror_y = true;
    } else if (r != 0) {
        t->transpose_xy = true;
        if (r == 270) {
            t->mirror_y = true;
        } else {
            t->mirror_x = true;
        }
    }
    self->area.x1 = 0;
    self->area.y1 = 0;
    self->area.next = nullptr;
    if (t->transpose_xy) {
        self->area.x2 = (int16_t)self->height;
        self->area.y2 = (int16_t)self->width;
    } else {
        self->area.x2 = (int16_t)self->width;
        self->area.y2 = (int16_t)self->height;
    }
    t->width = self->area.x2;
    t->height = self->area.y2;
    // A mirrored axis starts at the far edge and steps backwards, so the area must be settled
    // first.
    if (t->mirror_x) {
        t->x = self->area.x2;
        t->dx = -1;
    }
    if (t->mirror_y) {
        t->y = self->area.y2;
        t->dy = -1;
    }
    self->full_refresh = true;
}

bool displayio_display_core_set_root_group(displayio_display_core_t *self, displayio_group_t *group, void *owner) {
    // Showing the current root again succeeds here; the in_group test below would otherwise refuse
    // it, because this display set that flag itself.
    if (group == self->current_group) {
        return true;
    }
    // Refusal comes before any state changes, so the old root stays shown.
    if (group != nullptr && group->in_group) {
        return false;
    }
    // The old root is released and loses its transform, so it can be attached again later. A null
    // group merely detaches.
    if (self->current_group != nullptr) {
        self->current_group->in_group = false;
        displayio_group_update_transform(self->current_group, nullptr, nullptr);
    }
    if (group != nullptr) {
        displayio_group_update_transform(group, &self->transform, owner);
        group->in_group = true;
    }
    self->current_group = group;
    self->full_refresh = true;
    return true;
}

bool displayio_display_core_clip_area(displayio_display_core_t *self, const displayio_area_t *area,
                                      displayio_area_t *clipped) {
    if (!displayio_area_compute_overlap(area, &self->area, clipped)) {
        return false;
    }
    const _displayio_colorspace_t *cs = &self->colorspace;
    if (cs->depth < 8) {
        // p is the number of pixels that must stay together. At depth 1 with one byte per cell p
        // is 8, so x from 13 to 21 widens to 8 to 24.
        int16_t p = (int16_t)((8 / cs->depth) * (cs->bytes_per_cell > 0 ? cs->bytes_per_cell : 1));
        if (cs->pixels_in_byte_share_row) {
            clipped->x1 = (int16_t)(clipped->x1 / p * p);
            if (clipped->x2 % p != 0) {
                clipped->x2 = (int16_t)((clipped->x2 / p + 1) * p);
            }
        } else {
            clipped->y1 = (int16_t)(clipped->y1 / p * p);
            if (clipped->y2 % p != 0) {
                clipped->y2 = (int16_t)((clipped->y2 / p + 1) * p);
            }
        }
    }
    return true;
}

bool displayio_display_core_fill_area(displayio_display_core_t *self, const displayio_area_t *area, uint32_t *mask,
                                      uint32_t *buffer) {
    if (self->current_group == nullptr) {
        return false;
    }
    return displayio_group_fill_area(self->current_group, &self->colorspace, area, mask, buffer);
}

bool displayio_display_core_start_refresh(displayio_display_core_t *self) {
    if (self->refresh_in_progress) {
        return false;
    }
    self->refresh_in_progress = true;
    // Stamped here and again on finishing, so time since the last refresh ends up counted from its
    // end.
    self->last_refresh = supervisor_ticks_ms64();
    return true;
}

void displayio_display_core_finish_refresh(displayio_display_core_t *self) {
    if (self->current_group != nullptr) {
        displayio_group_finish_refresh(self->current_group);
    }
    self->full_refresh = false;
    self->refresh_in_progress = false;
    self->last_refresh = supervisor_ticks_ms64();
}

displayio_area_t *displayio_display_core_get_refresh_areas(displayio_display_core_t *self) {
    if (self->full_refresh) {
        // The result points into self, so it is valid only as long as the display core; the link
        // is cleared to make it a list of one.
        self->area.next = nullptr;
        return &self->area;
    }
    if (self->current_group == nullptr) {
        return nullptr;
    }
    return displayio_area_list_prune(displayio_group_get_refresh_areas(self->current_group, nullptr));
}

void displayio_display_core_collect_ptrs(displayio_display_core_t *self) {
    gc_collect_root((void **)&self->current_group, 1);
}
