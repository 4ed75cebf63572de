// tilepalettemapper.TilePaletteMapper: binding to a grid, per-cell tables and the lookup through them.
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"
#include "py/misc.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-bindings/displayio/TileGrid.h"
#include "shared-bindings/tilepalettemapper/TilePaletteMapper.h"
#include "shared-module/displayio/TileGrid.h"
#include "shared-module/displayio/shader.h"

void common_hal_tilepalettemapper_tilepalettemapper_construct(tilepalettemapper_tilepalettemapper_t *self,
                                                              qn_obj_t pixel_shader, uint16_t input_color_count) {
    self->pixel_shader = pixel_shader;
    self->input_color_count = input_color_count;
    self->tilegrid = qn_const_none;
    self->width_in_tiles = 0;
    self->height_in_tiles = 0;
    self->tile_mappings = nullptr;
}

void tilepalettemapper_tilepalettemapper_bind(tilepalettemapper_tilepalettemapper_t *self, qn_obj_t tilegrid) {
    if (self->tilegrid != qn_const_none) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("TilePaletteMapper may only be bound to a TileGrid once"));
    }
    const displayio_tilegrid_t *grid = (const displayio_tilegrid_t *)QN_OBJ_TO_PTR(tilegrid);
    size_t cells = (size_t)grid->width_in_tiles * grid->height_in_tiles;
    size_t values = cells * self->input_color_count;
    uint32_t *tables = (uint32_t *)m_malloc_maybe(values * sizeof(uint32_t));
    if (tables == nullptr) {
        qn_raise_msg(&qn_type_MemoryError, QN_ERROR_TEXT("memory allocation failed"));
    }
    bool identity = qn_obj_is_type(self->pixel_shader, &displayio_palette_type);
    for (size_t i = 0; i < values; i++) {
        tables[i] = identity ? (uint32_t)(i % self->input_color_count) : 0;
    }
    self->tile_mappings = tables;
    self->width_in_tiles = grid->width_in_tiles;
    self->height_in_tiles = grid->height_in_tiles;
    self->tilegrid = tilegrid;
}

uint16_t common_hal_tilepalettemapper_tilepalettemapper_get_width(tilepalettemapper_tilepalettemapper_t *self) {
    return self->width_in_tiles;
}
uint16_t common_hal_tilepalettemapper_tilepalettemapper_get_height(tilepalettemapper_tilepalettemapper_t *self) {
    return self->height_in_tiles;
}
qn_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_pixel_shader(tilepalettemapper_tilepalettemapper_t *self) {
    return self->pixel_shader;
}
qn_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_tilegrid(tilepalettemapper_tilepalettemapper_t *self) {
    return self->tilegrid;
}

uint32_t *common_hal_tilepalettemapper_tilepalettemapper_cell(tilepalettemapper_tilepalettemapper_t *self, uint16_t x,
                                                              uint16_t y) {
    return self->tile_mappings + ((size_t)y * self->width_in_tiles + x) * self->input_color_count;
}

void common_hal_tilepalettemapper_tilepalettemapper_set_mapping(tilepalettemapper_tilepalettemapper_t *self, uint16_t x,
                                                                uint16_t y, size_t len, const uint32_t *mapping) {
    uint32_t *cell = common_hal_tilepalettemapper_tilepalettemapper_cell(self, x, y);
    for (size_t i = 0; i < len; i++) {
        cell[i] = mapping[i];
    }
    displayio_tilegrid_mark_cell_dirty((displayio_tilegrid_t *)QN_OBJ_TO_PTR(self->tilegrid), x, y);
}

void tilepalettemapper_tilepalettemapper_get_color(tilepalettemapper_tilepalettemapper_t *self,
                                                   const _displayio_colorspace_t *colorspace,
                                                   const displayio_input_pixel_t *input,
                                                   displayio_output_pixel_t *output, uint16_t x_tile, uint16_t y_tile) {
    // Cells outside the table and values past its length go to the shader unmapped.
    if (self->tile_mappings == nullptr || x_tile >= self->width_in_tiles || y_tile >= self->height_in_tiles ||
        input->pixel >= self->input_color_count) {
        displayio_shader_apply(self->pixel_shader, colorspace, input, output);
        return;
    }
    displayio_input_pixel_t mapped = *input;
    mapped.pixel = common_hal_tilepalettemapper_tilepalettemapper_cell(self, x_tile, y_tile)[input->pixel];
    displayio_shader_apply(self->pixel_shader, colorspace, &mapped, output);
}
