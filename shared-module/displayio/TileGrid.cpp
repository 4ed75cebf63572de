// displayio.TileGrid: tile map, placement through the parent's transform, dirty areas and rendering.
#include "shared-module/displayio/TileGrid.h"
#include "py/misc.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-bindings/displayio/TileGrid.h"
#include "shared-bindings/tilepalettemapper/TilePaletteMapper.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/pixel_buffer.h"
#include "shared-module/displayio/shader.h"
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"

// A grid outside any group is placed as if on a display without rotation.
static const displayio_buffer_transform_t identity_transform = {0, 0, 1, 1, 1, 0, 0, false, false, false};

// Placement in content_to_display and its inverse in fill_area both fetch the transform here, so a
// grid without a group is drawn at the same place its areas report.
static const displayio_buffer_transform_t *transform_of(const displayio_tilegrid_t *self) {
    return self->absolute_transform != nullptr ? self->absolute_transform : &identity_transform;
}

// Scaled positions are computed in 64 bits and can pass the 16-bit range of an area. Saturating
// keeps the lower edge at or below the upper one, where a plain cast could wrap and reverse them.
static int16_t clamp16(int64_t v) {
    return v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : (int16_t)v;
}

// The grid's extent in its parent's coordinates (its own transposition exchanges the axes).
static int32_t shown_width(const displayio_tilegrid_t *self) {
    // A grid of 32 x 16 pixels with transpose_xy set shows 16 wide and 32 high.
    return self->transpose_xy ? self->pixel_height : self->pixel_width;
}
static int32_t shown_height(const displayio_tilegrid_t *self) {
    return self->transpose_xy ? self->pixel_width : self->pixel_height;
}

// A rectangle of the grid's tile-map pixels [u1, u2) x [v1, v2) in display coordinates.
static void content_to_display(const displayio_tilegrid_t *self, int32_t u1, int32_t u2, int32_t v1, int32_t v2,
                               displayio_area_t *out) {
    // The a pair runs along the parent's x and the b pair along its y. Transposition comes first
    // and the flips second, and fill_area undoes them in the opposite order; changing one without
    // the other would make dirty areas miss the pixels drawn.
    int32_t a1 = u1, a2 = u2, b1 = v1, b2 = v2;
    if (self->transpose_xy) {
        a1 = v1, a2 = v2, b1 = u1, b2 = u2;
    }
    // Mirroring swaps the roles of the two edges: with a shown width of 32, the span 0 to 8
    // becomes 24 to 32.
    if (self->flip_x) {
        int32_t t = a1;
        a1 = shown_width(self) - a2;
        a2 = shown_width(self) - t;
    }
    if (self->flip_y) {
        int32_t t = b1;
        b1 = shown_height(self) - b2;
        b2 = shown_height(self) - t;
    }
    const displayio_buffer_transform_t *t = transform_of(self);
    // From here the edges are in the parent's coordinates, with the grid's own position added
    // before the transform scales them.
    int64_t gx1 = self->x + a1, gx2 = self->x + a2, gy1 = self->y + b1, gy2 = self->y + b2;
    int64_t x1, x2, y1, y2;
    // Under a transposed display the parent's y drives display x and the parent's x drives display
    // y, each scaled by the step of the display axis it lands on.
    if (t->transpose_xy) {
        x1 = t->x + gy1 * t->dx, x2 = t->x + gy2 * t->dx;
        y1 = t->y + gx1 * t->dy, y2 = t->y + gx2 * t->dy;
    } else {
        x1 = t->x + gx1 * t->dx, x2 = t->x + gx2 * t->dx;
        y1 = t->y + gy1 * t->dy, y2 = t->y + gy2 * t->dy;
    }
    // A negative dx or dy reverses the edges, so they are sorted again to keep the lower one
    // first.
    out->x1 = clamp16(x1 < x2 ? x1 : x2);
    out->x2 = clamp16(x1 < x2 ? x2 : x1);
    out->y1 = clamp16(y1 < y2 ? y1 : y2);
    out->y2 = clamp16(y1 < y2 ? y2 : y1);
}

// current_area is a cached result. It must be recomputed after a change to x, y, the transform or
// the transposition of a grid that is not square, because fill_area clips against it.
static void update_current_area(displayio_tilegrid_t *self) {
    displayio_area_t *next = self->current_area.next;
    content_to_display(self, 0, self->pixel_width, 0, self->pixel_height, &self->current_area);
    self->current_area.next = next;
}

// Decides the entry size of the map for allocation, reading and writing alike. It depends on
// tiles_in_bitmap, which has to keep its value for as long as the map exists.
static bool wide_tiles(const displayio_tilegrid_t *self) {
    return self->tiles_in_bitmap >= 256;
}

// The pointer and the inline bytes share one union, so inline_tiles must be set before this is
// called and decides which member is valid.
static uint8_t *tile_map(displayio_tilegrid_t *self) {
    return self->inline_tiles ? self->inline_tiles_data : self->tiles;
}

void common_hal_displayio_tilegrid_construct(displayio_tilegrid_t *self, qn_obj_t bitmap, uint16_t bitmap_width,
                                             uint16_t bitmap_height, qn_obj_t pixel_shader, uint16_t width,
                                             uint16_t height, uint16_t tile_width, uint16_t tile_height, int16_t x,
                                             int16_t y, uint32_t default_tile) {
    self->bitmap = bitmap;
    self->pixel_shader = pixel_shader;
    // Partial tiles at the right or bottom edge of the bitmap are dropped by the division: 20
    // pixels with 8-pixel tiles give 2 columns. The tile sizes must not be zero.
    self->bitmap_width_in_tiles = bitmap_width / tile_width;
    self->tiles_in_bitmap = (uint32_t)self->bitmap_width_in_tiles * (bitmap_height / tile_height);
    self->width_in_tiles = width;
    self->height_in_tiles = height;
    self->tile_width = tile_width;
    self->tile_height = tile_height;
    self->pixel_width = (uint16_t)(width * tile_width);
    self->pixel_height = (uint16_t)(height * tile_height);
    size_t cells = (size_t)width * height;
    // wide_tiles needs tiles_in_bitmap, which is why the bitmap is measured first.
    size_t bytes = cells * (wide_tiles(self) ? 2 : 1);
    // Small maps live inside the object and need no allocation. Four cells of one byte fit the 4
    // inline bytes, while four cells of two bytes take 8 and go to the heap.
    self->inline_tiles = bytes <= sizeof(self->inline_tiles_data);
    if (!self->inline_tiles) {
        self->tiles = (uint8_t *)m_malloc_maybe(bytes);
        if (self->tiles == nullptr) {
            qn_raise_msg(&qn_type_MemoryError, QN_ERROR_TEXT("memory allocation failed"));
        }
    }
    uint8_t *map = tile_map(self);
    for (size_t i = 0; i < cells; i++) {
        if (wide_tiles(self)) {
            ((uint16_t *)map)[i] = (uint16_t)default_tile;
        } else {
            map[i] = (uint8_t)default_tile;
        }
    }
    self->x = x;
    self->y = y;
    self->top_left_x = 0;
    self->top_left_y = 0;
    self->absolute_transform = nullptr;
    self->parent = nullptr;
    // An empty previous area means nothing is on the display yet, so the first refresh returns the
    // whole grid without any change flag being set.
    self->previous_area = {0, 0, 0, 0, nullptr};
    self->dirty_area = {0, 0, 0, 0, nullptr};
    self->current_area = {0, 0, 0, 0, nullptr};
    self->partial_change = false;
    self->full_change = false;
    self->moved = false;
    self->in_group = false;
    self->flip_x = false;
    self->flip_y = false;
    self->transpose_xy = false;
    self->hidden = false;
    self->hidden_by_parent = false;
    self->rendered_hidden = false;
    // Runs last because it reads the position, the pixel size, the orientation flags and the
    // transform set above.
    update_current_area(self);
}

bool common_hal_displayio_tilegrid_get_hidden(displayio_tilegrid_t *self) { return self->hidden; }

// Hiding sets no change flag, since get_refresh_areas tests the hidden flags first and hands back
// the old area for erasing. Showing again needs a full redraw.
void common_hal_displayio_tilegrid_set_hidden(displayio_tilegrid_t *self, bool hidden) {
    self->hidden = hidden;
    self->rendered_hidden = false;
    if (!hidden) {
        self->full_change = true;
    }
}

// Kept apart from the grid's own flag: the grid is drawn only when both are clear, so showing the
// parent does not reveal a grid that was hidden by itself.
void displayio_tilegrid_set_hidden_by_parent(displayio_tilegrid_t *self, bool hidden) {
    self->hidden_by_parent = hidden;
    self->rendered_hidden = false;
    if (!hidden) {
        self->full_change = true;
    }
}

// On false, area is left untouched.
bool displayio_tilegrid_get_previous_area(displayio_tilegrid_t *self, displayio_area_t *area) {
    if (displayio_area_empty(&self->previous_area)) {
        return false;
    }
    displayio_area_copy(&self->previous_area, area);
    return true;
}

// Only the pointer is kept, so the transform must stay alive while it is set, and this has to be
// called again when its contents change because current_area is derived from them. A null
// transform detaches the grid and leaves its areas as they were.
void displayio_tilegrid_update_transform(displayio_tilegrid_t *self, const displayio_buffer_transform_t *transform,
                                         void *parent) {
    self->in_group = transform != nullptr;
    self->absolute_transform = transform;
    self->parent = parent;
    if (transform != nullptr) {
        self->moved = true;
        update_current_area(self);
    }
}

int16_t common_hal_displayio_tilegrid_get_x(displayio_tilegrid_t *self) { return self->x; }
int16_t common_hal_displayio_tilegrid_get_y(displayio_tilegrid_t *self) { return self->y; }

// Setting the same value returns early and causes no redraw. Otherwise moved makes the next
// refresh cover both the old place and the new one.
void common_hal_displayio_tilegrid_set_x(displayio_tilegrid_t *self, int16_t x) {
    if (self->x == x) {
        return;
    }
    self->moved = true;
    self->x = x;
    update_current_area(self);
}

void common_hal_displayio_tilegrid_set_y(displayio_tilegrid_t *self, int16_t y) {
    if (self->y == y) {
        return;
    }
    self->moved = true;
    self->y = y;
    update_current_area(self);
}

// Any pixel may change colour while the outline stays the same, so the whole grid is redrawn but
// not treated as moved.
void common_hal_displayio_tilegrid_set_pixel_shader(displayio_tilegrid_t *self, qn_obj_t shader) {
    self->pixel_shader = shader;
    self->full_change = true;
}

// The tile counts worked out at construction are kept, and fill_area goes on cutting tiles from
// the new bitmap with them.
void common_hal_displayio_tilegrid_set_bitmap(displayio_tilegrid_t *self, qn_obj_t bitmap) {
    self->bitmap = bitmap;
    self->full_change = true;
}

// A flip rearranges pixels inside an unchanged outline, so current_area stays valid and
// full_change is enough.
void common_hal_displayio_tilegrid_set_flip_x(displayio_tilegrid_t *self, bool flip) {
    if (self->flip_x != flip) {
        self->flip_x = flip;
        self->full_change = true;
    }
}

void common_hal_displayio_tilegrid_set_flip_y(displayio_tilegrid_t *self, bool flip) {
    if (self->flip_y != flip) {
        self->flip_y = flip;
        self->full_change = true;
    }
}

void common_hal_displayio_tilegrid_set_transpose_xy(displayio_tilegrid_t *self, bool transpose) {
    if (self->transpose_xy == transpose) {
        return;
    }
    self->transpose_xy = transpose;
    // A square grid covers the same area either way. One of 32 x 16 becomes 16 x 32, so its area
    // is recomputed and moved is set to get the old outline erased.
    if (self->pixel_width == self->pixel_height) {
        self->full_change = true;
        return;
    }
    update_current_area(self);
    self->moved = true;
}

// The offset counts tiles, not pixels, and is applied modulo the grid size when drawing, so
// scrolling wraps round. It shifts every cell, hence the full redraw.
void common_hal_displayio_tilegrid_set_top_left(displayio_tilegrid_t *self, uint16_t x, uint16_t y) {
    self->top_left_x = x;
    self->top_left_y = y;
    self->full_change = true;
}

bool common_hal_displayio_tilegrid_contains(displayio_tilegrid_t *self, int32_t x, int32_t y) {
    return x >= self->x && x < (int32_t)self->x + self->pixel_width && y >= self->y &&
           y < (int32_t)self->y + self->pixel_height;
}

// The map is stored row by row. Nothing here checks the range, so x and y must lie inside the
// grid.
uint32_t common_hal_displayio_tilegrid_get_tile(displayio_tilegrid_t *self, uint16_t x, uint16_t y) {
    size_t i = (size_t)y * self->width_in_tiles + x;
    uint8_t *map = tile_map(self);
    return wide_tiles(self) ? ((uint16_t *)map)[i] : map[i];
}

// Inverts the scrolling that fill_area applies, so that the area marked is where the cell is seen,
// in grid pixels before flips, transposition and placement.
void displayio_tilegrid_mark_cell_dirty(displayio_tilegrid_t *self, uint16_t x, uint16_t y) {
    // Where the cell shows after scrolling by top_left (a negative remainder wraps).
    int32_t cx = ((int32_t)x - self->top_left_x) % self->width_in_tiles;
    int32_t cy = ((int32_t)y - self->top_left_y) % self->height_in_tiles;
    // The remainder takes the sign of the dividend. In a grid 4 wide scrolled by 3, cell 1 gives
    // -2, which becomes column 2; drawing maps it back as (2 + 3) % 4 = 1.
    if (cx < 0) {
        cx += self->width_in_tiles;
    }
    if (cy < 0) {
        cy += self->height_in_tiles;
    }
    displayio_area_t cell = {(int16_t)(cx * self->tile_width), (int16_t)(cy * self->tile_height),
                             (int16_t)((cx + 1) * self->tile_width), (int16_t)((cy + 1) * self->tile_height), nullptr};
    // partial_change also tells whether dirty_area holds collected changes. While it is clear the
    // field may still contain an area from an earlier refresh in display coordinates, so the first
    // cell replaces it and later ones widen it.
    if (self->partial_change) {
        displayio_area_union(&self->dirty_area, &cell, &self->dirty_area);
    } else {
        displayio_area_copy(&cell, &self->dirty_area);
    }
    self->partial_change = true;
}

// Only the entry is written here; the redraw comes from marking the cell, which happens even when
// the tile is unchanged. The range of x and y is up to the caller.
void common_hal_displayio_tilegrid_set_tile(displayio_tilegrid_t *self, uint16_t x, uint16_t y, uint32_t tile) {
    size_t i = (size_t)y * self->width_in_tiles + x;
    uint8_t *map = tile_map(self);
    if (wide_tiles(self)) {
        ((uint16_t *)map)[i] = (uint16_t)tile;
    } else {
        map[i] = (uint8_t)tile;
    }
    displayio_tilegrid_mark_cell_dirty(self, x, y);
}

// The grid coordinate along one display axis: origin o, step d (a multiple of +1 or -1).
static inline int32_t axis_inverse(int32_t p, int32_t o, int32_t d) {
    // With a negative step, grid pixel 0 ends just below the origin. For o = 10 and d = -2 it
    // covers display pixels 8 and 9, and both give index 0 through n = 1 and n = 0.
    int32_t n = d > 0 ? p - o : o - 1 - p;
    if (d == 1 || d == -1) {
        return n;
    }
    int32_t s = d > 0 ? d : -d;
    // Division is rounded down, not towards zero. With a scale of 2, n = -1 gives -1; truncation
    // would give 0 and draw a pixel outside the grid as its first column.
    return n >= 0 ? n / s : -((-n + s - 1) / s);
}

// The shader of a grid, resolved once per fill rather than per pixel.
typedef enum { SHADER_PALETTE, SHADER_CONVERTER, SHADER_MAPPER, SHADER_OTHER } shader_kind_t;

// Types without a case of their own become SHADER_OTHER and go through the generic
// displayio_shader_apply.
static shader_kind_t shader_kind(qn_obj_t shader) {
    if (qn_obj_is_type(shader, &displayio_palette_type)) {
        return SHADER_PALETTE;
    }
    if (qn_obj_is_type(shader, &displayio_colorconverter_type)) {
        return SHADER_CONVERTER;
    }
    return qn_obj_is_type(shader, &tilepalettemapper_tilepalettemapper_type) ? SHADER_MAPPER : SHADER_OTHER;
}

// Pixels already set in mask are left alone and those drawn here are added to it, so grids have to
// be filled from the front layer to the back. A false result can still mean that some pixels were
// drawn.
bool displayio_tilegrid_fill_area(displayio_tilegrid_t *self, const _displayio_colorspace_t *colorspace,
                                  const displayio_area_t *area, uint32_t *mask, uint32_t *buffer) {
    if (self->hidden || self->hidden_by_parent) {
        return false;
    }
    displayio_area_t overlap;
    if (!displayio_area_compute_overlap(area, &self->current_area, &overlap)) {
        return false;
    }
    const displayio_buffer_transform_t *t = transform_of(self);
    // Starts true only if the grid's area spans the whole request; a single transparent or
    // unmapped pixel then clears it.
    bool full_coverage = displayio_area_equal(area, &overlap);
    uint32_t row_length = displayio_area_width(area);
    int32_t w = shown_width(self), h = shown_height(self);
    qn_obj_t shader = self->pixel_shader;
    shader_kind_t kind = shader_kind(shader);
    const uint8_t *map = tile_map(self);
    bool wide = wide_tiles(self);
    const displayio_bitmap_t *bitmap = qn_obj_is_type(self->bitmap, &displayio_bitmap_type)
                                           ? (const displayio_bitmap_t *)QN_OBJ_TO_PTR(self->bitmap) : nullptr;
    if (bitmap != nullptr && bitmap->data == nullptr) {
        return false;  // deinitialised: nothing to show
    }
    // Along a display row only the coordinate that display x maps to changes: the other is found once per row.
    for (int32_t py = overlap.y1; py < overlap.y2; py++) {
        int32_t along_row = axis_inverse(py, t->y, t->dy);
        // mask and buffer are laid out for area, not for the overlap. If area is 20 wide and
        // starts at x 10, an overlap starting at 12 has offset 2 * 20 + 2 = 42 in its third row
        // from the top of area.
        uint32_t offset = (uint32_t)(py - area->y1) * row_length + (uint32_t)(overlap.x1 - area->x1);
        for (int32_t px = overlap.x1; px < overlap.x2; px++, offset++) {
            // Something in front already covers this pixel, so skipping it does not reduce the
            // coverage.
            if (displayio_mask_test(mask, offset)) {
                continue;
            }
            int32_t along_column = axis_inverse(px, t->x, t->dx);
            // A transposing display walks the parent's y along a row, so the two inverses change
            // places before the grid's position is taken off.
            int32_t a = (t->transpose_xy ? along_row : along_column) - self->x;
            int32_t b = (t->transpose_xy ? along_column : along_row) - self->y;
            if (a < 0 || b < 0 || a >= w || b >= h) {
                full_coverage = false;  // clamped placement: past the coordinate range
                continue;
            }
            // The flips are undone before the transposition, the reverse of content_to_display.
            // With w = 32, shown column 0 reads column 31.
            if (self->flip_x) {
                a = w - 1 - a;
            }
            if (self->flip_y) {
                b = h - 1 - b;
            }
            // u and v are now pixels of the untransposed grid, within pixel_width and
            // pixel_height.
            uint32_t u = (uint32_t)(self->transpose_xy ? b : a), v = (uint32_t)(self->transpose_xy ? a : b);
            // With 8-pixel tiles, u = 17 lies in shown column 2; scrolled by 3 in a grid 4 wide it
            // reads map column (2 + 3) % 4 = 1.
            uint32_t cell_x = (u / self->tile_width + self->top_left_x) % self->width_in_tiles;
            uint32_t cell_y = (v / self->tile_height + self->top_left_y) % self->height_in_tiles;
            size_t cell = cell_y * self->width_in_tiles + cell_x;
            uint32_t tile = wide ? ((const uint16_t *)map)[cell] : map[cell];
            // Tiles are numbered row by row through the bitmap. With 4 tiles to a row and 8-pixel
            // tiles, tile 5 starts at column 8 of the second tile row, and u = 17 adds 17 % 8 = 1,
            // giving bx = 9.
            uint32_t bx = (tile % self->bitmap_width_in_tiles) * self->tile_width + u % self->tile_width;
            uint32_t by = (tile / self->bitmap_width_in_tiles) * self->tile_height + v % self->tile_height;
            displayio_input_pixel_t input;
            // Bitmap pixels are read directly; another source goes through the generic call. Since
            // bx and by come from the tile number, a tile beyond the bitmap's count would point
            // outside it.
            input.pixel = bitmap != nullptr ? displayio_bitmap_read_inside(bitmap, bx, by)
                                            : displayio_source_get_pixel(self->bitmap, (int16_t)bx, (int16_t)by);
            // The shader is given the position within the grid before flips and transposition, so
            // a pattern based on it turns with the content.
            input.x = (int16_t)u;
            input.y = (int16_t)v;
            input.tile = (uint8_t)tile;
            input.tile_x = (uint16_t)bx;
            input.tile_y = (uint16_t)by;
            // Opaque is assumed at the start, and the palette lookup, for one, only ever clears
            // it.
            displayio_output_pixel_t output = {0, true};
            switch (kind) {
                case SHADER_PALETTE:
                    displayio_palette_get_color((displayio_palette_t *)QN_OBJ_TO_PTR(shader), colorspace, &input,
                                                &output);
                    break;
                case SHADER_CONVERTER:
                    displayio_colorconverter_convert((displayio_colorconverter_t *)QN_OBJ_TO_PTR(shader), colorspace,
                                                     &input, &output);
                    break;
                case SHADER_MAPPER:
                    // The mapper also receives the cell of the tile map, taken after scrolling, so
                    // its choice follows the cell and not the place on the display.
                    tilepalettemapper_tilepalettemapper_get_color(
                        (tilepalettemapper_tilepalettemapper_t *)QN_OBJ_TO_PTR(shader), colorspace, &input, &output,
                        (uint16_t)cell_x, (uint16_t)cell_y);
                    break;
                default:
                    displayio_shader_apply(shader, colorspace, &input, &output);
                    break;
            }
            // The mask stays clear here, which lets a layer behind supply the pixel.
            if (!output.opaque) {
                full_coverage = false;
                continue;
            }
            displayio_mask_set(mask, offset);
            if (colorspace->depth == 16) {
                ((uint16_t *)buffer)[offset] = (uint16_t)output.pixel;  // the common case, without the switch
            } else {
                displayio_buffer_write_pixel(colorspace, buffer, offset, row_length, output.pixel);
            }
        }
    }
    return full_coverage;
}

// Puts the areas to redraw in front of tail and returns the new head, or tail itself when nothing
// changed. The nodes are the grid's own fields, so the list is valid only until they are next
// changed, and finish_refresh should follow once it has been drawn.
displayio_area_t *displayio_tilegrid_get_refresh_areas(displayio_tilegrid_t *self, displayio_area_t *tail) {
    if (self->hidden || self->hidden_by_parent) {
        self->rendered_hidden = true;
        if (displayio_area_empty(&self->previous_area)) {
            return tail;
        }
        self->previous_area.next = tail;
        return &self->previous_area;  // the old pixels must be erased
    }
    if (self->moved && !displayio_area_empty(&self->previous_area)) {
        displayio_area_t u;
        displayio_area_union(&self->previous_area, &self->current_area, &u);
        // Picks between two separate areas and one that encloses both. At scale 1, a 16 x 16 grid
        // moved by 100 pixels has a union of 116 x 16 = 1856 against 2 * 256 = 512, so two are
        // sent; moved by 4 the union is 320 and is sent alone.
        if ((uint32_t)self->pixel_width * self->pixel_height * 2 < displayio_area_size(&u)) {
            self->previous_area.next = tail;
            self->current_area.next = &self->previous_area;
            return &self->current_area;
        }
        // The union contains all of current_area, so collected cell changes are covered and
        // dirty_area can be reused to hold it.
        displayio_area_copy(&u, &self->dirty_area);
        self->dirty_area.next = tail;
        return &self->dirty_area;
    }
    if (qn_obj_is_type(self->bitmap, &displayio_bitmap_type)) {
        displayio_bitmap_t *bitmap = (displayio_bitmap_t *)QN_OBJ_TO_PTR(self->bitmap);
        if (displayio_bitmap_has_dirty_area(bitmap)) {
            // The bitmap's dirty area is the grid's own only when the grid is one cell showing it whole.
            if (self->tiles_in_bitmap == 1 && self->width_in_tiles == 1 && self->height_in_tiles == 1) {
                if (self->partial_change) {
                    displayio_area_union(&self->dirty_area, &bitmap->dirty_area, &self->dirty_area);
                } else {
                    displayio_area_copy(&bitmap->dirty_area, &self->dirty_area);
                }
                self->partial_change = true;
            } else {
                self->full_change = true;
            }
        }
    }
    if (displayio_shader_needs_refresh(self->pixel_shader)) {
        self->full_change = true;
    }
    // The previous area is also empty after a refresh while hidden, so a grid shown again is drawn
    // whole.
    if (self->full_change || displayio_area_empty(&self->previous_area)) {
        self->current_area.next = tail;
        return &self->current_area;
    }
    if (!self->partial_change) {
        return tail;
    }
    displayio_area_t dirty = self->dirty_area;
    // dirty_area changes from grid pixels to display coordinates here. finish_refresh has to clear
    // partial_change before more cells are collected, or the two kinds would be united.
    content_to_display(self, dirty.x1, dirty.x2, dirty.y1, dirty.y2, &self->dirty_area);
    self->dirty_area.next = tail;
    return &self->dirty_area;
}

// Called after the areas have been drawn; it records what the display now shows and clears the
// change flags for the next round.
void displayio_tilegrid_finish_refresh(displayio_tilegrid_t *self) {
    if (self->hidden || self->hidden_by_parent) {
        // Collapsing the width makes the area empty, which records that the old pixels are gone
        // and stops the next refresh from erasing them again.
        self->previous_area.x2 = self->previous_area.x1;
    } else if (self->moved || self->full_change || displayio_area_empty(&self->previous_area)) {
        // After a partial update the outline is the one already recorded, so the copy is needed
        // only when the whole grid was drawn.
        displayio_area_copy(&self->current_area, &self->previous_area);
    }
    self->partial_change = false;
    self->full_change = false;
    self->moved = false;
    // The shader and bitmap keep their own change state, which get_refresh_areas consults; without
    // these calls it would go on reporting the same changes.
    displayio_shader_finish_refresh(self->pixel_shader);
    if (qn_obj_is_type(self->bitmap, &displayio_bitmap_type)) {
        displayio_bitmap_finish_refresh((displayio_bitmap_t *)QN_OBJ_TO_PTR(self->bitmap));
    }
}
