// displayio.ColorConverter (direct colour in one of ten input colour spaces) and displayio.Colorspace.
#pragma once
#include "py/obj.h"
#include "shared-module/displayio/ColorConverter.h"

// Declares the converter and colour space types along with the operations the binding calls on a
// converter, starting with construct.
extern const qn_obj_type_t displayio_colorconverter_type;
extern const qn_obj_type_t displayio_colorspace_type;

// Sets up storage the caller has already allocated. Dithering can be changed afterwards through
// its setter, whereas the input colour space is given only here.
void common_hal_displayio_colorconverter_construct(displayio_colorconverter_t *self, bool dither,
                                                   displayio_colorspace_t input_colorspace);
uint32_t common_hal_displayio_colorconverter_convert(displayio_colorconverter_t *self, uint32_t color);
bool common_hal_displayio_colorconverter_get_dither(displayio_colorconverter_t *self);
void common_hal_displayio_colorconverter_set_dither(displayio_colorconverter_t *self, bool dither);
void common_hal_displayio_colorconverter_make_transparent(displayio_colorconverter_t *self, uint32_t color);
void common_hal_displayio_colorconverter_make_opaque(displayio_colorconverter_t *self, uint32_t color);
