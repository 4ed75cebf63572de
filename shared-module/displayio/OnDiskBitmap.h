// displayio.OnDiskBitmap's state: a BMP file kept open and read pixel by pixel at each refresh.
#pragma once
#include "py/obj.h"
#include "shared-module/displayio/bmp_header.h"

typedef struct {
    qn_obj_base_t base;
    qn_obj_t file;
    displayio_bmp_info_t info;
    qn_obj_t pixel_shader_base;  // the Palette or ColorConverter made for the file
} displayio_ondiskbitmap_t;
