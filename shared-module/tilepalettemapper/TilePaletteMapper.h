// tilepalettemapper.TilePaletteMapper's state: one table of output values per cell of the tile grid it
// is bound to, in front of a Palette or ColorConverter.
#pragma once
#include "py/obj.h"
#include "shared-module/displayio/pipeline_types.h"

typedef struct {
    qn_obj_base_t base;
    qn_obj_t pixel_shader;
    qn_obj_t tilegrid;  // None until bound
    uint16_t width_in_tiles;
    uint16_t height_in_tiles;
    uint16_t input_color_count;
    uint32_t *tile_mappings;  // input_color_count values per cell, row-major
} tilepalettemapper_tilepalettemapper_t;

void tilepalettemapper_tilepalettemapper_bind(tilepalettemapper_tilepalettemapper_t *self, qn_obj_t tilegrid);
void tilepalettemapper_tilepalettemapper_get_color(tilepalettemapper_tilepalettemapper_t *self,
                                                   const _displayio_colorspace_t *colorspace,
                                                   const displayio_input_pixel_t *input,
                                                   displayio_output_pixel_t *output, uint16_t x_tile, uint16_t y_tile);
