// What every kind of display shares: its size and rotation, the colour space of its pixels, its root
// group, and the bookkeeping of refreshes.
#pragma once
#include "py/obj.h"
#include "shared-module/displayio/Group.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/pipeline_types.h"

typedef struct {
    displayio_group_t *current_group;  // the root group, or null
    uint64_t last_refresh;  // supervisor milliseconds
    displayio_buffer_transform_t transform;
    displayio_area_t area;  // the whole display in display (controller) coordinates
    uint16_t width;  // after rotation
    uint16_t height;
    uint16_t rotation;  // degrees, 0-359
    _displayio_colorspace_t colorspace;
    bool full_refresh;
    bool refresh_in_progress;
} displayio_display_core_t;

void displayio_display_core_construct(displayio_display_core_t *self, uint16_t width, uint16_t height,
                                      int32_t rotation, uint16_t color_depth, bool grayscale,
                                      bool pixels_in_byte_share_row, uint8_t bytes_per_cell,
                                      bool reverse_pixels_in_byte, bool reverse_bytes_in_word);
// Any integer: reduced to 0-359 (a negative value counts backwards), then 0, 90, 180 or 270 (other values
// as 90).
void displayio_display_core_set_rotation(displayio_display_core_t *self, int32_t rotation);
// False when the group is already shown elsewhere (or is a member of a group).
bool displayio_display_core_set_root_group(displayio_display_core_t *self, displayio_group_t *group, void *owner);
// The part of area on the display, widened to whole bytes for depths below 8; false when none.
bool displayio_display_core_clip_area(displayio_display_core_t *self, const displayio_area_t *area,
                                      displayio_area_t *clipped);
// Renders the root group into buffer (pixels no layer covers stay as they were).
bool displayio_display_core_fill_area(displayio_display_core_t *self, const displayio_area_t *area, uint32_t *mask,
                                      uint32_t *buffer);
// False when a refresh is already running (a background tick inside a refresh).
bool displayio_display_core_start_refresh(displayio_display_core_t *self);
void displayio_display_core_finish_refresh(displayio_display_core_t *self);
// The areas to send: the whole display after a root-group or rotation change, else the root group's
// changes, pruned; null when nothing changed.
displayio_area_t *displayio_display_core_get_refresh_areas(displayio_display_core_t *self);
void displayio_display_core_collect_ptrs(displayio_display_core_t *self);
