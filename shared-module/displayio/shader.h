// The one call through which pixels meet a Palette, a ColorConverter or no shader, and the source value
// of a Bitmap or OnDiskBitmap position.
#pragma once
#include "py/obj.h"
#include "shared-module/displayio/pipeline_types.h"

// output arrives opaque; None passes the value through; an unknown shader leaves it opaque with value 0.
void displayio_shader_apply(qn_obj_t shader, const _displayio_colorspace_t *colorspace,
                            const displayio_input_pixel_t *input, displayio_output_pixel_t *output);
// 0 for positions outside the source and for kinds of source it does not know.
uint32_t displayio_source_get_pixel(qn_obj_t source, int16_t x, int16_t y);
bool displayio_shader_needs_refresh(qn_obj_t shader);
void displayio_shader_finish_refresh(qn_obj_t shader);
