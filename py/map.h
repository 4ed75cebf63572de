// Hash tables of the runtime: qn_map_t (key/value: dicts, globals, member tables, keyword arguments)
// and qn_set_t (sets). Relies on the object word, equality and hashing of py/obj.h and py/runtime.h.
#pragma once
#include "py/obj.h"
#include "py/qnstate.h"

typedef enum _qn_map_lookup_kind_t {
    QN_MAP_LOOKUP = 0,
    QN_MAP_LOOKUP_ADD_IF_NOT_FOUND = 1,
    QN_MAP_LOOKUP_REMOVE_IF_FOUND = 2,
    QN_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND = 3,
} qn_map_lookup_kind_t;

// A slot holds a live entry when its key is neither empty (null) nor deleted (QN_MARK_OBJ).
static inline bool qn_map_slot_is_filled(const qn_map_t *map, size_t pos) {
    return map->table[pos].key != QN_NULL_OBJ && map->table[pos].key != QN_MARK_OBJ;
}

// The slot where key's probe starts in a table of alloc slots (alloc > 0); may run a Python __hash__.
size_t qn_map_probe_start(qn_obj_t key, size_t alloc);

// The slot count for at least x slots, along the growth sequence.
size_t qn_map_size_for(size_t x);

void qn_map_init(qn_map_t *map, size_t n);
void qn_map_init_fixed_table(qn_map_t *map, size_t n, const qn_obj_t *table);
void qn_map_deinit(qn_map_t *map);
void qn_map_clear(qn_map_t *map);
void qn_map_rehash(qn_map_t *map);
// Returns the slot of key, or null. An added slot has a null value for the caller to fill; a removed
// slot still holds the removed value until the next change to the map.
qn_map_elem_t *qn_map_lookup_search(qn_map_t *map, qn_obj_t key, qn_map_lookup_kind_t lookup_kind);
static inline qn_map_elem_t *qn_map_lookup(qn_map_t *map, qn_obj_t key, qn_map_lookup_kind_t lookup_kind) {
    // A plain lookup whose key sits in the slot the cache remembers is answered here, without a call.
    if (lookup_kind == QN_MAP_LOOKUP && map->alloc > 0) {
        size_t slot = QN_STATE_VM(map_lookup_cache)[(key >> 2) & 0x7f];
        if (slot < map->alloc && map->table[slot].key == key) {
            return &map->table[slot];
        }
    }
    return qn_map_lookup_search(map, key, lookup_kind);
}
// Removes the live entry in slot pos without comparing keys (used where the slot is already known).
void qn_map_remove_slot(qn_map_t *map, size_t pos);

typedef struct _qn_set_t {
    size_t alloc : QN_MAP_ALLOC_BITS;
    size_t deleted : (8 * sizeof(size_t) - QN_MAP_ALLOC_BITS);  // deleted markers, counted for growth
    size_t used;
    qn_obj_t *table;
} qn_set_t;

static inline bool qn_set_slot_is_filled(const qn_set_t *set, size_t pos) {
    return set->table[pos] != QN_NULL_OBJ && set->table[pos] != QN_MARK_OBJ;
}

void qn_set_init(qn_set_t *set, size_t n);
void qn_set_rehash(qn_set_t *set);
// Kind bit 0: add if absent; bit 1: remove if found. Returns the key found or added, else null.
qn_obj_t qn_set_lookup(qn_set_t *set, qn_obj_t key, qn_map_lookup_kind_t lookup_kind);
qn_obj_t qn_set_remove_first(qn_set_t *set);
void qn_set_clear(qn_set_t *set);
