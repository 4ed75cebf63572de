// displayio.Group: adding and removing layers, transforms of a subtree, hiding, dirty areas, rendering.
#include "shared-module/displayio/Group.h"
#include "py/objlist.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Group.h"
#include "shared-bindings/displayio/TileGrid.h"
#include "shared-module/displayio/TileGrid.h"
#include "shared-module/displayio/draw_protocol.h"

// Keeps a tree of layers in which each group derives its transform from its parent's and hands a
// pointer to the result down to its members. Adding or removing a layer first updates the layer's
// own state, then the member list. Placement and hiding changes run down the tree, while refresh
// areas are gathered into a linked list threaded through the layers themselves. A refresh collects
// the areas, fills pixels from the top layer down, and then finishes, which clears the record of
// removed members. This identity transform stands in for the parent of a group that has none.
static const displayio_buffer_transform_t identity_transform = {0, 0, 1, 1, 1, 0, 0, false, false, false};

typedef enum { LAYER_OTHER, LAYER_GROUP, LAYER_TILEGRID, LAYER_DRAW } layer_kind_t;

typedef struct {
    layer_kind_t kind;
    void *native;
    const displayio_draw_protocol_impl_t *draw;
} layer_t;

// Sorts an object into one of the layer kinds and finds its native state. The draw protocol is
// asked first, so an object offering it is handled through its function table even if it would
// also cast to a group or tile grid. An object that fits nothing comes back as LAYER_OTHER with
// null pointers, which the tree walks skip and add_layer rejects.
static layer_t layer_of(qn_obj_t obj) {
    layer_t layer = {LAYER_OTHER, nullptr, nullptr};
    const displayio_draw_protocol_t *proto = (const displayio_draw_protocol_t *)qn_proto_get(QN_QSTR_protocol_draw, obj);
    if (proto != nullptr) {
        layer.kind = LAYER_DRAW;
        layer.native = proto->draw_get_protocol_self(obj);
        layer.draw = proto->draw_protocol_impl;
        return layer;
    }
    qn_obj_t native = qn_obj_cast_to_native_base(obj, &displayio_group_type);
    if (native != QN_OBJ_NULL) {
        layer.kind = LAYER_GROUP;
        layer.native = QN_OBJ_TO_PTR(native);
        return layer;
    }
    native = qn_obj_cast_to_native_base(obj, &displayio_tilegrid_type);
    if (native != QN_OBJ_NULL) {
        layer.kind = LAYER_TILEGRID;
        layer.native = QN_OBJ_TO_PTR(native);
    }
    return layer;
}

static void members_of(displayio_group_t *self, size_t *len, qn_obj_t **items) {
    qn_obj_list_get(self->members, len, items);
}

void displayio_group_construct(displayio_group_t *self, qn_obj_t members, uint32_t scale, int16_t x, int16_t y) {
    self->members = members;
    self->x = x;
    self->y = y;
    self->scale = (uint16_t)scale;
    self->parent_transform = nullptr;
    self->parent = nullptr;
    self->parent_group = nullptr;
    self->dirty_area = {0, 0, 0, 0, nullptr};
    self->item_removed = false;
    self->in_group = false;
    self->hidden = false;
    self->hidden_by_parent = false;
    self->readonly = false;
    // With no parent this computes the transform from identity and leaves the members alone, since
    // the group is not yet attached.
    displayio_group_update_transform(self, nullptr, nullptr);
    self->in_group = false;
}

static int32_t clamp32(int64_t v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int32_t)v;
}

// Places the group's origin in the parent's coordinates and multiplies the scales. With a parent
// at x 10, dx 2 and scale 2, a group at x 5 with scale 3 gets x = 10 + 5 * 2 = 20, scale 6 and dx
// 6. The group's own scale does not affect its own origin, only what lies inside it.
static void compute_transform(displayio_group_t *self) {
    const displayio_buffer_transform_t *p = self->parent_transform ? self->parent_transform : &identity_transform;
    displayio_buffer_transform_t *a = &self->absolute_transform;
    // Under a transposed parent the group's y moves it along the display's x, and its x along the
    // display's y. The sum is made in 64 bits and then saturated, so a far-off position cannot
    // wrap round to a visible one.
    a->x = clamp32((int64_t)p->x + (int64_t)(p->transpose_xy ? self->y : self->x) * p->dx);
    a->y = clamp32((int64_t)p->y + (int64_t)(p->transpose_xy ? self->x : self->y) * p->dy);
    // The product is taken in 64 bits so that it cannot wrap before being capped.
    uint64_t scale = (uint64_t)p->scale * self->scale;
    a->scale = scale > DISPLAYIO_MAX_SCALE ? DISPLAYIO_MAX_SCALE : (uint32_t)scale;
    // Direction comes from the parent's sign and size from the capped scale, so the steps and the
    // scale agree even at the limit. A mirrored parent with dx -2 and a group scale of 3 give dx
    // -6.
    a->dx = p->dx < 0 ? -(int32_t)a->scale : (int32_t)a->scale;
    a->dy = p->dy < 0 ? -(int32_t)a->scale : (int32_t)a->scale;
    a->width = p->width;
    a->height = p->height;
    a->mirror_x = p->mirror_x;
    a->mirror_y = p->mirror_y;
    a->transpose_xy = p->transpose_xy;
}

static void update_members(displayio_group_t *self) {
    // While the group is detached, placement changes stay in its own transform. Attaching it later
    // sends the result through the whole subtree.
    if (!self->in_group) {
        return;
    }
    size_t len;
    qn_obj_t *items;
    members_of(self, &len, &items);
    for (size_t i = 0; i < len; i++) {
        layer_t layer = layer_of(items[i]);
        if (layer.kind == LAYER_DRAW) {
            layer.draw->draw_update_transform(layer.native, &self->absolute_transform);
        } else if (layer.kind == LAYER_TILEGRID) {
            displayio_tilegrid_update_transform((displayio_tilegrid_t *)layer.native, &self->absolute_transform, self);
        } else if (layer.kind == LAYER_GROUP) {
            displayio_group_t *child = (displayio_group_t *)layer.native;
            child->parent_group = self;
            displayio_group_update_transform(child, &self->absolute_transform, self);
        }
    }
}

void displayio_group_update_transform(displayio_group_t *self, const displayio_buffer_transform_t *parent_transform,
                                      void *parent) {
    // This has to be set before update_members, which returns at once when it is false. A null
    // transform therefore recomputes this group against identity and does not visit the members.
    self->in_group = parent_transform != nullptr;
    self->parent_transform = parent_transform;
    self->parent = parent;
    compute_transform(self);
    update_members(self);
}

static void check_writable(displayio_group_t *self) {
    if (self->readonly) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("Read-only"));
    }
}

bool common_hal_displayio_group_get_hidden(displayio_group_t *self) { return self->hidden; }

// Passes a changed visibility to the direct members; groups carry it further down themselves. Draw
// protocol layers are not told the state, only marked dirty.
static void propagate_hidden(displayio_group_t *self, bool hidden) {
    size_t len;
    qn_obj_t *items;
    members_of(self, &len, &items);
    for (size_t i = 0; i < len; i++) {
        layer_t layer = layer_of(items[i]);
        if (layer.kind == LAYER_TILEGRID) {
            displayio_tilegrid_set_hidden_by_parent((displayio_tilegrid_t *)layer.native, hidden);
        } else if (layer.kind == LAYER_GROUP) {
            displayio_group_set_hidden_by_parent((displayio_group_t *)layer.native, hidden);
        } else if (layer.kind == LAYER_DRAW) {
            layer.draw->draw_set_dirty(layer.native);
        }
    }
}

void common_hal_displayio_group_set_hidden(displayio_group_t *self, bool hidden) {
    if (self->hidden == hidden) {
        return;
    }
    self->hidden = hidden;
    // Members are effectively hidden when either flag is set. If an ancestor already hides this
    // group, changing its own flag alters nothing for them, so there is nothing to pass on.
    if (!self->hidden_by_parent) {
        propagate_hidden(self, hidden);
    }
}

void displayio_group_set_hidden_by_parent(displayio_group_t *self, bool hidden) {
    if (self->hidden_by_parent == hidden) {
        return;
    }
    self->hidden_by_parent = hidden;
    // The mirror case: when the parent is shown again, a group with its own hidden flag set keeps
    // its members hidden.
    if (!self->hidden) {
        propagate_hidden(self, hidden);
    }
}

uint32_t common_hal_displayio_group_get_scale(displayio_group_t *self) { return self->scale; }
int16_t common_hal_displayio_group_get_x(displayio_group_t *self) { return self->x; }
int16_t common_hal_displayio_group_get_y(displayio_group_t *self) { return self->y; }

// Sets one of the group's placement fields and, when it changed, the transforms of its subtree.
template <typename T>
static void set_placement(displayio_group_t *self, T *field, T value) {
    check_writable(self);
    if (*field == value) {
        return;
    }
    *field = value;
    // The group's own transform comes first, because the members derive theirs from it.
    compute_transform(self);
    update_members(self);
}

void common_hal_displayio_group_set_scale(displayio_group_t *self, uint32_t scale) {
    set_placement(self, &self->scale, (uint16_t)scale);
}

void common_hal_displayio_group_set_x(displayio_group_t *self, int16_t x) {
    set_placement(self, &self->x, x);
}

void common_hal_displayio_group_set_y(displayio_group_t *self, int16_t y) {
    set_placement(self, &self->y, y);
}

// Levels of groups from self down to its deepest member group (1 for a group without member groups).
static size_t subtree_height(displayio_group_t *self) {
    size_t len;
    qn_obj_t *items;
    members_of(self, &len, &items);
    size_t height = 0;
    for (size_t i = 0; i < len; i++) {
        layer_t layer = layer_of(items[i]);
        if (layer.kind == LAYER_GROUP) {
            size_t h = subtree_height((displayio_group_t *)layer.native);
            height = h > height ? h : height;
        }
    }
    // A group holding a group that holds only tile grids gives 2.
    return height + 1;
}

// Attaches a layer to this group without touching the member list, which the callers change
// afterwards. A layer that is refused raises here, so the list is still as it was.
static void add_layer(displayio_group_t *self, qn_obj_t obj) {
    check_writable(self);
    layer_t layer = layer_of(obj);
    // A new layer inherits the effective state, whether the group is hidden by itself or through
    // an ancestor.
    bool hidden = self->hidden || self->hidden_by_parent;
    if (layer.kind == LAYER_DRAW) {
        // This one call both claims the layer and reports whether it was already claimed.
        if (layer.draw->draw_set_in_group(layer.native, true)) {
            qn_raise_ValueError(QN_ERROR_TEXT("Layer already in a group"));
        }
        layer.draw->draw_update_transform(layer.native, &self->absolute_transform);
    } else if (layer.kind == LAYER_TILEGRID) {
        displayio_tilegrid_t *grid = (displayio_tilegrid_t *)layer.native;
        if (grid->in_group) {
            qn_raise_ValueError(QN_ERROR_TEXT("Layer already in a group"));
        }
        displayio_tilegrid_update_transform(grid, &self->absolute_transform, self);
        displayio_tilegrid_set_hidden_by_parent(grid, hidden);
    } else if (layer.kind == LAYER_GROUP) {
        displayio_group_t *child = (displayio_group_t *)layer.native;
        if (child->in_group) {
            qn_raise_ValueError(QN_ERROR_TEXT("Layer already in a group"));
        }
        size_t depth = 1;
        // One walk to the root does two jobs: it counts levels and looks for the child among the
        // ancestors. The in_group test above cannot catch such a loop, because a detached root
        // that contains self has in_group false.
        for (displayio_group_t *g = self; g != nullptr; g = g->parent_group, depth++) {
            if (g == child) {
                qn_raise_ValueError(QN_ERROR_TEXT("A group cannot be added to itself or its own layers"));
            }
        }
        // After the walk, depth is the number of levels from the root to self, plus one, which is
        // why the limit has one added too. With self at level 31, depth is 32: a child of height 1
        // gives 33 and is accepted, a child of height 2 gives 34 and is refused.
        if (depth + subtree_height(child) > DISPLAYIO_GROUP_MAX_DEPTH + 1) {
            qn_raise_ValueError_varg(QN_ERROR_TEXT("Groups nest at most %d deep"), DISPLAYIO_GROUP_MAX_DEPTH);
        }
        child->parent_group = self;
        // The child keeps a pointer to this group's transform, and self is stored as its parent so
        // that the pointer's owner stays alive.
        displayio_group_update_transform(child, &self->absolute_transform, self);
        displayio_group_set_hidden_by_parent(child, hidden);
    } else {
        qn_raise_ValueError(QN_ERROR_TEXT("Layer must be a Group or TileGrid subclass"));
    }
}

// Detaches the layer at index and records the area it leaves, but does not take it off the list.
// The index must lie inside the list, as it is used directly.
static void remove_layer(displayio_group_t *self, size_t index) {
    check_writable(self);
    size_t len;
    qn_obj_t *items;
    members_of(self, &len, &items);
    layer_t layer = layer_of(items[index]);
    displayio_area_t area;
    bool have_area = false;
    if (layer.kind == LAYER_DRAW) {
        // In each branch the area is asked for before the transform is cleared, while the layer
        // still has its place on the display.
        have_area = layer.draw->draw_get_dirty_area(layer.native, &area);
        layer.draw->draw_update_transform(layer.native, nullptr);
        layer.draw->draw_set_in_group(layer.native, false);
    } else if (layer.kind == LAYER_TILEGRID) {
        displayio_tilegrid_t *grid = (displayio_tilegrid_t *)layer.native;
        grid->in_group = false;
        have_area = displayio_tilegrid_get_previous_area(grid, &area);
        displayio_tilegrid_update_transform(grid, nullptr, nullptr);
    } else if (layer.kind == LAYER_GROUP) {
        displayio_group_t *child = (displayio_group_t *)layer.native;
        child->in_group = false;
        have_area = displayio_group_get_previous_area(child, &area);
        child->parent_group = nullptr;
        displayio_group_update_transform(child, nullptr, nullptr);
    }
    if (have_area) {
        // The flag item_removed says whether dirty_area holds anything. The first removal since a
        // refresh overwrites the old contents, and later ones are merged into it.
        if (self->item_removed) {
            displayio_area_union(&self->dirty_area, &area, &self->dirty_area);
        } else {
            displayio_area_copy(&area, &self->dirty_area);
        }
        self->item_removed = true;
    }
}

size_t common_hal_displayio_group_get_len(displayio_group_t *self) {
    size_t len;
    qn_obj_t *items;
    members_of(self, &len, &items);
    return len;
}

qn_obj_t common_hal_displayio_group_get(displayio_group_t *self, size_t index) {
    size_t len;
    qn_obj_t *items;
    members_of(self, &len, &items);
    return items[index];
}

// The layer is attached first, so one that is refused raises before the list changes.
void common_hal_displayio_group_insert(displayio_group_t *self, size_t index, qn_obj_t layer) {
    add_layer(self, layer);
    qn_obj_list_insert(self->members, (qn_int_t)index, layer);
}

qn_obj_t common_hal_displayio_group_pop(displayio_group_t *self, size_t index) {
    // This must precede the list pop, because it finds the layer through its index in the list.
    remove_layer(self, index);
    return qn_obj_list_pop(self->members, index);
}

void common_hal_displayio_group_set(displayio_group_t *self, size_t index, qn_obj_t layer) {
    // Adding before removing means a refused replacement leaves the old layer in place. The old
    // layer must then be detached before the store, while the index still leads to it. Setting a
    // group over itself is refused as already in a group.
    add_layer(self, layer);
    remove_layer(self, index);
    qn_obj_list_store(self->members, QN_OBJ_NEW_SMALL_INT((qn_int_t)index), layer);
}

qn_int_t common_hal_displayio_group_index(displayio_group_t *self, qn_obj_t layer) {
    size_t len;
    qn_obj_t *items;
    members_of(self, &len, &items);
    for (size_t i = 0; i < len; i++) {
        // Compares object identity, not equality.
        if (items[i] == layer) {
            return (qn_int_t)i;
        }
    }
    return -1;
}

// Draws the layers from the top down into one shared mask and buffer. As soon as a layer reports
// the area fully covered, the layers below are skipped and true goes up to the parent group, which
// stops as well. False means that something underneath may still show.
bool displayio_group_fill_area(displayio_group_t *self, const _displayio_colorspace_t *colorspace,
                               const displayio_area_t *area, uint32_t *mask, uint32_t *buffer) {
    // Checking the group's own flag is enough here, since a hidden ancestor returns before
    // reaching this group.
    if (self->hidden) {
        return false;
    }
    size_t len;
    qn_obj_t *items;
    members_of(self, &len, &items);
    // The test comes before the decrement, so this runs from len - 1 down to 0 and an empty list
    // does not wrap the unsigned index.
    for (size_t i = len; i-- > 0;) {
        layer_t layer = layer_of(items[i]);
        bool covered = false;
        if (layer.kind == LAYER_DRAW) {
            covered = layer.draw->draw_fill_area(layer.native, colorspace, area, mask, buffer);
        } else if (layer.kind == LAYER_TILEGRID) {
            covered = displayio_tilegrid_fill_area((displayio_tilegrid_t *)layer.native, colorspace, area, mask, buffer);
        } else if (layer.kind == LAYER_GROUP) {
            covered = displayio_group_fill_area((displayio_group_t *)layer.native, colorspace, area, mask, buffer);
        }
        if (covered) {
            return true;
        }
    }
    return false;
}

// Puts areas in front of the list passed as tail and returns the new head. The nodes live inside
// the groups and layers, so nothing is allocated and the list is usable only while those objects
// stay unchanged. The hidden flag is not tested, which lets layers of a hidden group still report
// areas to redraw.
displayio_area_t *displayio_group_get_refresh_areas(displayio_group_t *self, displayio_area_t *tail) {
    if (self->item_removed) {
        self->dirty_area.next = tail;
        tail = &self->dirty_area;
    }
    size_t len;
    qn_obj_t *items;
    members_of(self, &len, &items);
    for (size_t i = len; i-- > 0;) {
        layer_t layer = layer_of(items[i]);
        if (layer.kind == LAYER_DRAW) {
            tail = layer.draw->draw_get_refresh_areas(layer.native, tail);
        } else if (layer.kind == LAYER_TILEGRID) {
            displayio_tilegrid_t *grid = (displayio_tilegrid_t *)layer.native;
            // A grid whose hidden state has already been rendered adds nothing.
            if (!grid->rendered_hidden) {
                tail = displayio_tilegrid_get_refresh_areas(grid, tail);
            }
        } else if (layer.kind == LAYER_GROUP) {
            tail = displayio_group_get_refresh_areas((displayio_group_t *)layer.native, tail);
        }
    }
    return tail;
}

void displayio_group_finish_refresh(displayio_group_t *self) {
    // Clearing the flag is enough to forget the removed area, because the next removal overwrites
    // dirty_area. This must wait until the refresh is over, or the area would drop out of it.
    self->item_removed = false;
    size_t len;
    qn_obj_t *items;
    members_of(self, &len, &items);
    for (size_t i = len; i-- > 0;) {
        layer_t layer = layer_of(items[i]);
        if (layer.kind == LAYER_DRAW) {
            layer.draw->draw_finish_refresh(layer.native);
        } else if (layer.kind == LAYER_TILEGRID) {
            displayio_tilegrid_finish_refresh((displayio_tilegrid_t *)layer.native);
        } else if (layer.kind == LAYER_GROUP) {
            displayio_group_finish_refresh((displayio_group_t *)layer.native);
        }
    }
}

// Merges the areas of all layers below this group into one. Returns false, with area not written,
// when no layer reports one and no removal is pending.
bool displayio_group_get_previous_area(displayio_group_t *self, displayio_area_t *area) {
    bool first = true;
    size_t len;
    qn_obj_t *items;
    members_of(self, &len, &items);
    for (size_t i = 0; i < len; i++) {
        layer_t layer = layer_of(items[i]);
        displayio_area_t layer_area;
        bool have = false;
        if (layer.kind == LAYER_DRAW) {
            have = layer.draw->draw_get_dirty_area(layer.native, &layer_area);
        } else if (layer.kind == LAYER_TILEGRID) {
            have = displayio_tilegrid_get_previous_area((displayio_tilegrid_t *)layer.native, &layer_area);
        } else if (layer.kind == LAYER_GROUP) {
            have = displayio_group_get_previous_area((displayio_group_t *)layer.native, &layer_area);
        }
        if (!have) {
            continue;
        }
        if (first) {
            displayio_area_copy(&layer_area, area);
            first = false;
        } else {
            displayio_area_union(area, &layer_area, area);
        }
    }
    // Areas of members removed but not yet refreshed are included. When this group is itself
    // removed, they pass to its parent this way and are not lost.
    if (self->item_removed) {
        if (first) {
            displayio_area_copy(&self->dirty_area, area);
            first = false;
        } else {
            displayio_area_union(area, &self->dirty_area, area);
        }
    }
    return !first;
}

displayio_area_t *displayio_area_list_prune(displayio_area_t *list) {
    // Pointing at the link rather than the node lets the head be removed like any other entry.
    displayio_area_t **link = &list;
    while (*link != nullptr) {
        displayio_area_t *a = *link;
        bool inside = false;
        for (displayio_area_t *b = list; b != nullptr && !inside; b = b->next) {
            if (b == a) {
                continue;
            }
            // Of two equal areas the later one goes: b before a in the list contains a.
            if (displayio_area_equal(a, b)) {
                bool b_first = false;
                // The search stops at a, so b is found only if it comes earlier. With two equal
                // areas, the first finds its twin behind it and stays; the second finds it in
                // front and goes.
                for (displayio_area_t *c = list; c != a; c = c->next) {
                    if (c == b) {
                        b_first = true;
                        break;
                    }
                }
                inside = b_first;
            } else {
                // It does not matter if b is removed later in turn: whatever contains b also
                // contains a.
                inside = displayio_area_contains(b, a);
            }
        }
        // After a removal link stays put, since it already leads to the next entry.
        if (inside) {
            *link = a->next;
        } else {
            link = &a->next;
        }
    }
    return list;
}
