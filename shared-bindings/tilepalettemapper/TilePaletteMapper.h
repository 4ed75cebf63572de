// tilepalettemapper.TilePaletteMapper: per-cell colour remapping in front of a Palette or ColorConverter.
#pragma once
#include "py/obj.h"
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"

// Declares the mapper's type and the operations its binding uses. A mapper is constructed from a
// shader and a count of input colours, and has cells only once it is bound to a tile grid, so the
// cell functions must not be called before that. Coordinates, sizes and the colour count are
// 16-bit, while the mapped values are 32-bit.
extern const qn_obj_type_t tilepalettemapper_tilepalettemapper_type;

void common_hal_tilepalettemapper_tilepalettemapper_construct(tilepalettemapper_tilepalettemapper_t *self,
                                                              qn_obj_t pixel_shader, uint16_t input_color_count);
uint16_t common_hal_tilepalettemapper_tilepalettemapper_get_width(tilepalettemapper_tilepalettemapper_t *self);
uint16_t common_hal_tilepalettemapper_tilepalettemapper_get_height(tilepalettemapper_tilepalettemapper_t *self);
qn_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_pixel_shader(tilepalettemapper_tilepalettemapper_t *self);
qn_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_tilegrid(tilepalettemapper_tilepalettemapper_t *self);
// The input_color_count values of cell (x, y) of a bound mapper.
uint32_t *common_hal_tilepalettemapper_tilepalettemapper_cell(tilepalettemapper_tilepalettemapper_t *self, uint16_t x,
                                                              uint16_t y);
// len may be smaller than input_color_count but not larger; the binding checks this, the cell
// position and each value's range before calling.
void common_hal_tilepalettemapper_tilepalettemapper_set_mapping(tilepalettemapper_tilepalettemapper_t *self, uint16_t x,
                                                                uint16_t y, size_t len, const uint32_t *mapping);
