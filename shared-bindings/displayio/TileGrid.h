// displayio.TileGrid: a grid of tiles from a Bitmap or OnDiskBitmap, shown through a pixel shader.
#pragma once
#include "py/obj.h"
#include "shared-module/displayio/TileGrid.h"

extern const qn_obj_type_t displayio_tilegrid_type;

void common_hal_displayio_tilegrid_construct(displayio_tilegrid_t *self, qn_obj_t bitmap, uint16_t bitmap_width,
                                             uint16_t bitmap_height, qn_obj_t pixel_shader, uint16_t width,
                                             uint16_t height, uint16_t tile_width, uint16_t tile_height, int16_t x,
                                             int16_t y, uint32_t default_tile);
bool common_hal_displayio_tilegrid_get_hidden(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_hidden(displayio_tilegrid_t *self, bool hidden);
int16_t common_hal_displayio_tilegrid_get_x(displayio_tilegrid_t *self);
int16_t common_hal_displayio_tilegrid_get_y(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_x(displayio_tilegrid_t *self, int16_t x);
void common_hal_displayio_tilegrid_set_y(displayio_tilegrid_t *self, int16_t y);
void common_hal_displayio_tilegrid_set_pixel_shader(displayio_tilegrid_t *self, qn_obj_t shader);
void common_hal_displayio_tilegrid_set_bitmap(displayio_tilegrid_t *self, qn_obj_t bitmap);
void common_hal_displayio_tilegrid_set_flip_x(displayio_tilegrid_t *self, bool flip);
void common_hal_displayio_tilegrid_set_flip_y(displayio_tilegrid_t *self, bool flip);
void common_hal_displayio_tilegrid_set_transpose_xy(displayio_tilegrid_t *self, bool transpose);
// Scrolls the tile map: cell (x, y) of the map shows at the top left (the terminal's scrolling).
void common_hal_displayio_tilegrid_set_top_left(displayio_tilegrid_t *self, uint16_t x, uint16_t y);
bool common_hal_displayio_tilegrid_contains(displayio_tilegrid_t *self, int32_t x, int32_t y);
uint32_t common_hal_displayio_tilegrid_get_tile(displayio_tilegrid_t *self, uint16_t x, uint16_t y);
void common_hal_displayio_tilegrid_set_tile(displayio_tilegrid_t *self, uint16_t x, uint16_t y, uint32_t tile);

// The native grid behind obj (a TileGrid or an instance of a Python subclass); null for anything else.
displayio_tilegrid_t *displayio_tilegrid_native(qn_obj_t obj);
// The cell a grid index names: an integer counted row-major or an (x, y) tuple; IndexError
// "Tile index out of bounds" outside width x height.
void displayio_tilegrid_index_to_cell(qn_obj_t index, uint16_t width, uint16_t height, uint16_t *x, uint16_t *y);
