// displayio.TileGrid's state: a grid of tiles cut from a bitmap, where it is on the display, and what
// changed since the last refresh.
#pragma once
#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/pipeline_types.h"

typedef struct {
    qn_obj_base_t base;
    qn_obj_t bitmap;  // Bitmap or OnDiskBitmap
    qn_obj_t pixel_shader;
    int16_t x;
    int16_t y;
    uint16_t pixel_width;  // width_in_tiles x tile_width
    uint16_t pixel_height;
    uint16_t bitmap_width_in_tiles;
    uint32_t tiles_in_bitmap;
    uint16_t width_in_tiles;
    uint16_t height_in_tiles;
    uint16_t tile_width;
    uint16_t tile_height;
    uint16_t top_left_x;
    uint16_t top_left_y;
    union {
        uint8_t *tiles;  // the tile map: 8-bit entries while tiles_in_bitmap < 256, else 16-bit
        uint8_t inline_tiles_data[4];
    };
    const displayio_buffer_transform_t *absolute_transform;  // null when not in a group
    void *parent;  // the group (or display) that owns absolute_transform, kept alive by this reference
    displayio_area_t dirty_area;  // grid pixel coordinates while collecting, display coordinates when returned
    displayio_area_t previous_area;  // x1 == x2: nothing rendered yet
    displayio_area_t current_area;
    bool partial_change : 1;
    bool full_change : 1;
    bool moved : 1;
    bool inline_tiles : 1;
    bool in_group : 1;
    bool flip_x : 1;
    bool flip_y : 1;
    bool transpose_xy : 1;
    bool hidden : 1;
    bool hidden_by_parent : 1;
    bool rendered_hidden : 1;
} displayio_tilegrid_t;

void displayio_tilegrid_set_hidden_by_parent(displayio_tilegrid_t *self, bool hidden);
bool displayio_tilegrid_get_previous_area(displayio_tilegrid_t *self, displayio_area_t *area);
// Renders the grid's part of area into buffer; true when the grid covered every pixel of area.
bool displayio_tilegrid_fill_area(displayio_tilegrid_t *self, const _displayio_colorspace_t *colorspace,
                                  const displayio_area_t *area, uint32_t *mask, uint32_t *buffer);
void displayio_tilegrid_update_transform(displayio_tilegrid_t *self, const displayio_buffer_transform_t *transform,
                                         void *parent);
displayio_area_t *displayio_tilegrid_get_refresh_areas(displayio_tilegrid_t *self, displayio_area_t *tail);
void displayio_tilegrid_finish_refresh(displayio_tilegrid_t *self);
// Marks the tile-map cell (x, y) changed (where it shows after top_left scrolling).
void displayio_tilegrid_mark_cell_dirty(displayio_tilegrid_t *self, uint16_t x, uint16_t y);
