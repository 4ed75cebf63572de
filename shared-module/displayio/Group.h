// displayio.Group's state: layers in z-order, the transform from its coordinates to the display's, and
// the area its removed members left behind.
#pragma once
#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/pipeline_types.h"

// Groups nest at most this deep (a display's root counts as one), so that the recursive walks over a
// scene stay within the stack.
#define DISPLAYIO_GROUP_MAX_DEPTH (32)

typedef struct _displayio_group_t displayio_group_t;
struct _displayio_group_t {
    qn_obj_base_t base;
    qn_obj_t members;  // a list, bottom layer first
    displayio_buffer_transform_t absolute_transform;
    const displayio_buffer_transform_t *parent_transform;  // null when not in a group or on a display
    void *parent;  // the group or display owning parent_transform, kept alive by this reference
    displayio_group_t *parent_group;  // null for a root
    displayio_area_t dirty_area;  // display coordinates
    int16_t x;
    int16_t y;
    uint16_t scale;
    bool item_removed : 1;
    bool in_group : 1;
    bool hidden : 1;
    bool hidden_by_parent : 1;
    bool readonly : 1;
};

void displayio_group_construct(displayio_group_t *self, qn_obj_t members, uint32_t scale, int16_t x, int16_t y);
// Attaches (transform non-null) or detaches the group and recomputes its subtree's transforms.
void displayio_group_update_transform(displayio_group_t *self, const displayio_buffer_transform_t *parent_transform,
                                      void *parent);
bool displayio_group_fill_area(displayio_group_t *self, const _displayio_colorspace_t *colorspace,
                               const displayio_area_t *area, uint32_t *mask, uint32_t *buffer);
displayio_area_t *displayio_group_get_refresh_areas(displayio_group_t *self, displayio_area_t *tail);
void displayio_group_finish_refresh(displayio_group_t *self);
bool displayio_group_get_previous_area(displayio_group_t *self, displayio_area_t *area);
void displayio_group_set_hidden_by_parent(displayio_group_t *self, bool hidden);
// Removes every area lying completely inside another area of the list (of two equal ones, the later).
displayio_area_t *displayio_area_list_prune(displayio_area_t *list);
