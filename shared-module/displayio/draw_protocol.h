// The draw protocol: how layers other than TileGrid and Group (vector shapes) join a group. A type
// offers it through its protocol slot, identified by QN_QSTR_protocol_draw.
#pragma once
#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/pipeline_types.h"

typedef struct {
    bool (*draw_fill_area)(void *self, const _displayio_colorspace_t *colorspace, const displayio_area_t *area,
                           uint32_t *mask, uint32_t *buffer);
    bool (*draw_get_dirty_area)(void *self, displayio_area_t *area);
    void (*draw_update_transform)(void *self, const displayio_buffer_transform_t *transform);
    void (*draw_finish_refresh)(void *self);
    displayio_area_t *(*draw_get_refresh_areas)(void *self, displayio_area_t *tail);
    void (*draw_set_dirty)(void *self);
    bool (*draw_set_in_group)(void *self, bool in_group);  // true if it already was in a group
} displayio_draw_protocol_impl_t;

typedef struct {
    uint16_t name;  // QN_QSTR_protocol_draw
    void *(*draw_get_protocol_self)(qn_obj_t obj);
    const displayio_draw_protocol_impl_t *draw_protocol_impl;
} displayio_draw_protocol_t;
