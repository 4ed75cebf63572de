// qn_map_t and qn_set_t: open addressing with linear probing, deleted-slot reuse, growth only when
// full, and a global cache of the slot where each key word was last found. Relies on py/runtime.h
// for hashing and equality, and on the collected heap for tables.
#include <string.h>
#include "py/map.h"
#include "py/misc.h"
#include "py/objexcept.h"
#include "py/qnstate.h"
#include "py/runtime.h"

// Growth sequence: each step is about 1.5 times the previous one; primes past 12 spread the probes.
static const uint16_t hash_allocation_sizes[] = {
    0,    2,    4,    6,    8,    10,   12,   17,    23,    29,    37,    47,
    59,   73,   97,   127,  167,  223,  293,  389,   521,   691,   919,   1223,
    1627, 2161, 3229, 4831, 7243, 10861, 16273, 24407, 36607, 54907,
};

size_t qn_map_size_for(size_t x) {
    for (size_t i = 0; i < QN_ARRAY_SIZE(hash_allocation_sizes); ++i) {
        if (hash_allocation_sizes[i] >= x) {
            return hash_allocation_sizes[i];
        }
    }
    return (x + x / 2) | 1;
}

// Tables up to this many slots are searched by a plain scan when only a word comparison is needed.
#define SMALL_MAP_SCAN (16)

static inline uint8_t *lookup_cache_entry(qn_obj_t key) {
    return &QN_STATE_VM(map_lookup_cache)[(key >> 2) & 0x7f];
}

// Keys whose hash and equality never run Python code: probing over them cannot change the table.
static inline bool key_is_plain(qn_obj_t key) {
    return qn_obj_is_qstr(key) || qn_obj_is_small_int(key);
}

static size_t key_hash(qn_obj_t key) {
    if (qn_obj_is_qstr(key)) {
        return qstr_hash(QN_OBJ_QSTR_VALUE(key));
    }
    if (qn_obj_is_small_int(key)) {
        return (size_t)QN_OBJ_SMALL_INT_VALUE(key);
    }
    if (qn_obj_is_str(key)) {
        return qn_obj_str_get_hash(key);  // what hash() answers for a str, without the operator dispatch
    }
    return (size_t)qn_obj_get_int_truncated(qn_unary_op(QN_UNARY_OP_HASH, key));
}

// A removed entry leaves an empty slot when the probe chain would stop at the next slot anyway.
static inline qn_obj_t vacated_key(qn_obj_t next_key) {
    return next_key == QN_NULL_OBJ ? QN_NULL_OBJ : QN_MARK_OBJ;
}

void qn_map_init(qn_map_t *map, size_t n) {
    map->table = n ? m_new0(qn_map_elem_t, n) : nullptr;
    map->alloc = n;
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
    map->is_ordered = 0;
}

void qn_map_init_fixed_table(qn_map_t *map, size_t n, const qn_obj_t *table) {
    map->alloc = n;
    map->used = n;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 1;
    map->is_ordered = 1;
    map->table = (qn_map_elem_t *)(void *)table;
}

void qn_map_deinit(qn_map_t *map) {
    if (!map->is_fixed && map->table != nullptr) {
        m_del(qn_map_elem_t, map->table, map->alloc);
    }
    map->used = 0;
    map->alloc = 0;
    map->table = nullptr;
}

void qn_map_clear(qn_map_t *map) {
    qn_map_deinit(map);
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
}

// Places a key known to be absent into a table without deleted slots; no equality is needed.
static void place_fresh(qn_map_elem_t *table, size_t alloc, size_t hash, qn_obj_t key, qn_obj_t value) {
    size_t pos = hash % alloc;
    while (table[pos].key != QN_NULL_OBJ) {
        if (++pos == alloc) {
            pos = 0;
        }
    }
    table[pos].key = key;
    table[pos].value = value;
}

void qn_map_rehash(qn_map_t *map) {
    size_t old_alloc = map->alloc;
    qn_map_elem_t *old_table = map->table;
    size_t new_alloc = qn_map_size_for(old_alloc + 1);
    if (map->is_ordered) {
        qn_map_elem_t *grown = m_renew(qn_map_elem_t, old_table, old_alloc, new_alloc);
        memset(grown + old_alloc, 0, (new_alloc - old_alloc) * sizeof(qn_map_elem_t));
        map->table = grown;
        map->alloc = new_alloc;
        return;
    }
    // The old table stays intact until the new one is complete, so a failed allocation loses nothing.
    qn_map_elem_t *new_table = m_new0(qn_map_elem_t, new_alloc);
    size_t old_used = map->used;
    for (;;) {
        bool all_qstrs = true;
        bool changed = false;
        for (size_t i = 0; i < old_alloc; ++i) {
            qn_obj_t key = old_table[i].key;
            if (key == QN_NULL_OBJ || key == QN_MARK_OBJ) {
                continue;
            }
            qn_obj_t value = old_table[i].value;
            size_t hash = key_hash(key);
            if (!key_is_plain(key)) {
                // A Python __hash__ ran: it may have replaced or edited the table being copied.
                if (map->table != old_table || map->alloc != old_alloc) {
                    m_del(qn_map_elem_t, new_table, new_alloc);
                    return;  // the map has been rehashed meanwhile; its new table is already valid
                }
                if (map->used != old_used) {
                    changed = true;
                    break;
                }
            }
            place_fresh(new_table, new_alloc, hash, key, value);
            all_qstrs = all_qstrs && qn_obj_is_qstr(key);
        }
        if (changed) {
            memset(new_table, 0, new_alloc * sizeof(qn_map_elem_t));
            old_used = map->used;
            continue;
        }
        map->table = new_table;
        map->alloc = new_alloc;
        map->all_keys_are_qstrs = all_qstrs;
        if (old_table != nullptr) {
            m_del(qn_map_elem_t, old_table, old_alloc);
        }
        return;
    }
}

// Outcome of comparing a probed key: equal, unequal, or the map changed under a Python __eq__.
typedef enum { KEY_DIFFERENT, KEY_SAME, KEY_TABLE_CHANGED } key_match_t;

// Word comparison only (compare_full false) is the common case of names: it never calls equality and
// never runs Python code, so the probe loops below compile to plain word tests for it.
template <bool compare_full>
static inline key_match_t match_key(qn_map_t *map, qn_map_elem_t *elem, qn_obj_t key) {
    qn_obj_t slot_key = elem->key;
    if (slot_key == key) {
        return KEY_SAME;
    }
    if (!compare_full || (key_is_plain(slot_key) && key_is_plain(key))) {
        return KEY_DIFFERENT;
    }
    if (qn_obj_is_str(slot_key) && qn_obj_is_str(key)) {
        // Two exact strings compare by their bytes: no Python code runs, the table cannot change.
        return qn_obj_str_equal(slot_key, key) ? KEY_SAME : KEY_DIFFERENT;
    }
    qn_map_elem_t *table = map->table;
    size_t used = map->used;
    bool equal = qn_obj_equal(slot_key, key);
    // The comparison may have run Python code that grew, cleared or edited the map: the probe must
    // not go on over a freed table nor return a slot that no longer holds the compared key.
    if (map->table != table || map->used != used || elem->key != slot_key) {
        return KEY_TABLE_CHANGED;
    }
    return equal ? KEY_SAME : KEY_DIFFERENT;
}

template <bool compare_full>
static qn_map_elem_t *ordered_lookup(qn_map_t *map, qn_obj_t key, qn_map_lookup_kind_t kind) {
    for (;;) {
        bool restart = false;
        for (size_t i = 0; i < map->used; ++i) {
            qn_map_elem_t *elem = &map->table[i];
            key_match_t m = match_key<compare_full>(map, elem, key);
            if (m == KEY_TABLE_CHANGED) {
                restart = true;
                break;
            }
            if (m == KEY_DIFFERENT) {
                continue;
            }
            *lookup_cache_entry(key) = (uint8_t)i;
            if (kind & QN_MAP_LOOKUP_REMOVE_IF_FOUND) {
                qn_obj_t value = elem->value;
                size_t used = --map->used;
                memmove(elem, elem + 1, (used - i) * sizeof(qn_map_elem_t));
                elem = &map->table[used];
                elem->key = QN_NULL_OBJ;
                elem->value = value;
            }
            return elem;
        }
        if (restart) {
            continue;
        }
        if (!(kind & QN_MAP_LOOKUP_ADD_IF_NOT_FOUND)) {
            return nullptr;
        }
        if (map->used == map->alloc) {
            size_t old_alloc = map->alloc;
            qn_map_elem_t *grown = m_renew(qn_map_elem_t, map->table, old_alloc, old_alloc + 4);
            memset(grown + old_alloc, 0, 4 * sizeof(qn_map_elem_t));
            map->table = grown;
            map->alloc = old_alloc + 4;
        }
        qn_map_elem_t *elem = &map->table[map->used++];
        elem->key = key;
        elem->value = QN_NULL_OBJ;
        if (!qn_obj_is_qstr(key)) {
            map->all_keys_are_qstrs = 0;
        }
        return elem;
    }
}

template <bool compare_full>
static qn_map_elem_t *hashed_lookup(qn_map_t *map, qn_obj_t key, qn_map_lookup_kind_t kind) {
    size_t hash = key_hash(key);
    for (;;) {
        if (map->alloc == 0) {
            if (!(kind & QN_MAP_LOOKUP_ADD_IF_NOT_FOUND)) {
                return nullptr;  // cleared meanwhile
            }
            qn_map_rehash(map);
        }
        size_t alloc = map->alloc;
        size_t start = hash % alloc;
        size_t pos = start;
        qn_map_elem_t *avail = nullptr;
        bool restart = false;
        for (;;) {
            qn_map_elem_t *elem = &map->table[pos];
            if (elem->key == QN_NULL_OBJ) {
                if (!(kind & QN_MAP_LOOKUP_ADD_IF_NOT_FOUND)) {
                    return nullptr;
                }
                if (avail == nullptr) {
                    avail = elem;
                }
                break;
            }
            if (elem->key == QN_MARK_OBJ) {
                if (avail == nullptr) {
                    avail = elem;
                }
            } else {
                key_match_t m = match_key<compare_full>(map, elem, key);
                if (m == KEY_TABLE_CHANGED) {
                    restart = true;
                    break;
                }
                if (m == KEY_SAME) {
                    *lookup_cache_entry(key) = (uint8_t)pos;
                    if (kind & QN_MAP_LOOKUP_REMOVE_IF_FOUND) {
                        map->used--;
                        elem->key = vacated_key(map->table[(pos + 1) % alloc].key);
                    }
                    return elem;
                }
            }
            if (++pos == alloc) {
                pos = 0;
            }
            if (pos == start) {
                if (!(kind & QN_MAP_LOOKUP_ADD_IF_NOT_FOUND)) {
                    return nullptr;
                }
                if (avail == nullptr) {
                    qn_map_rehash(map);  // every slot is live: only now does the table grow
                    restart = true;
                }
                break;
            }
        }
        if (restart) {
            continue;
        }
        map->used++;
        avail->key = key;
        avail->value = QN_NULL_OBJ;
        if (!qn_obj_is_qstr(key)) {
            map->all_keys_are_qstrs = 0;
        }
        *lookup_cache_entry(key) = (uint8_t)(avail - map->table);
        return avail;
    }
}

qn_map_elem_t *qn_map_lookup_search(qn_map_t *map, qn_obj_t key, qn_map_lookup_kind_t kind) {
    if (map->is_fixed && kind != QN_MAP_LOOKUP) {
        qn_raise_msg(&qn_type_TypeError, nullptr);
    }
    if (!(kind & QN_MAP_LOOKUP_REMOVE_IF_FOUND) && map->alloc > 0) {
        size_t slot = *lookup_cache_entry(key);
        if (slot >= map->alloc) {
            slot %= map->alloc;  // the division only when the remembered slot is past this table
        }
        qn_map_elem_t *hint = &map->table[slot];
        if (hint->key == key) {
            return hint;
        }
    }

    bool compare_full = !map->all_keys_are_qstrs;
    if (map->all_keys_are_qstrs && !qn_obj_is_qstr(key)) {
        // A heap str, or an instance of a Python class (a str subclass, or any __eq__), may equal one.
        if (qn_obj_is_type(key, &qn_type_str) ||
            (qn_obj_is_obj(key) && key != QN_NULL_OBJ && (qn_obj_get_type(key)->flags & QN_TYPE_FLAG_USER_CLASS))) {
            compare_full = true;
        } else if (!(kind & QN_MAP_LOOKUP_ADD_IF_NOT_FOUND)) {
            return nullptr;  // only interned strings can be present
        }
    }

    if (map->is_ordered) {
        return compare_full ? ordered_lookup<true>(map, key, kind) : ordered_lookup<false>(map, key, kind);
    }
    if (kind == QN_MAP_LOOKUP && !compare_full && map->alloc <= SMALL_MAP_SCAN) {
        // A plain word lookup in a small table: the key is in at most one slot, so scanning every slot
        // answers as the probe would, without hashing (instance members and class tables are small).
        for (size_t i = 0; i < map->alloc; i++) {
            if (map->table[i].key == key) {
                *lookup_cache_entry(key) = (uint8_t)i;
                return &map->table[i];
            }
        }
        return nullptr;
    }
    return compare_full ? hashed_lookup<true>(map, key, kind) : hashed_lookup<false>(map, key, kind);
}

void qn_map_remove_slot(qn_map_t *map, size_t pos) {
    if (map->is_ordered) {
        size_t used = --map->used;
        memmove(&map->table[pos], &map->table[pos + 1], (used - pos) * sizeof(qn_map_elem_t));
        map->table[used].key = QN_NULL_OBJ;
        map->table[used].value = QN_NULL_OBJ;
        return;
    }
    map->used--;
    map->table[pos].key = vacated_key(map->table[(pos + 1) % map->alloc].key);
    map->table[pos].value = QN_NULL_OBJ;
}

// ---- sets ----

void qn_set_init(qn_set_t *set, size_t n) {
    set->alloc = n;
    set->used = 0;
    set->table = n ? m_new0(qn_obj_t, n) : nullptr;
}

void qn_set_clear(qn_set_t *set) {
    if (set->table != nullptr) {
        m_del(qn_obj_t, set->table, set->alloc);
    }
    set->alloc = 0;
    set->used = 0;
    set->table = nullptr;
}

void qn_set_rehash(qn_set_t *set) {
    size_t old_alloc = set->alloc;
    qn_obj_t *old_table = set->table;
    size_t new_alloc = qn_map_size_for(old_alloc + 1);
    qn_obj_t *new_table = m_new0(qn_obj_t, new_alloc);
    size_t old_used = set->used;
    for (;;) {
        bool changed = false;
        for (size_t i = 0; i < old_alloc; ++i) {
            qn_obj_t key = old_table[i];
            if (key == QN_NULL_OBJ || key == QN_MARK_OBJ) {
                continue;
            }
            size_t pos = key_hash(key);
            if (!key_is_plain(key)) {
                if (set->table != old_table || set->alloc != old_alloc) {
                    m_del(qn_obj_t, new_table, new_alloc);
                    return;
                }
                if (set->used != old_used) {
                    changed = true;
                    break;
                }
            }
            pos %= new_alloc;
            while (new_table[pos] != QN_NULL_OBJ) {
                if (++pos == new_alloc) {
                    pos = 0;
                }
            }
            new_table[pos] = key;
        }
        if (changed) {
            memset(new_table, 0, new_alloc * sizeof(qn_obj_t));
            old_used = set->used;
            continue;
        }
        set->table = new_table;
        set->alloc = new_alloc;
        if (old_table != nullptr) {
            m_del(qn_obj_t, old_table, old_alloc);
        }
        return;
    }
}

qn_obj_t qn_set_lookup(qn_set_t *set, qn_obj_t key, qn_map_lookup_kind_t kind) {
    bool adding = kind & QN_MAP_LOOKUP_ADD_IF_NOT_FOUND;
    bool removing = kind & QN_MAP_LOOKUP_REMOVE_IF_FOUND;
    size_t hash = key_hash(key);
    for (;;) {
        if (set->alloc == 0) {
            if (!adding) {
                return QN_NULL_OBJ;  // cleared meanwhile
            }
            qn_set_rehash(set);
        }
        size_t alloc = set->alloc;
        size_t start = hash % alloc;
        size_t pos = start;
        qn_obj_t *avail = nullptr;
        bool restart = false;
        for (;;) {
            qn_obj_t *slot = &set->table[pos];
            qn_obj_t slot_key = *slot;
            if (slot_key == QN_NULL_OBJ) {
                if (!adding) {
                    return QN_NULL_OBJ;
                }
                if (avail == nullptr) {
                    avail = slot;
                }
                break;
            }
            if (slot_key == QN_MARK_OBJ) {
                if (avail == nullptr) {
                    avail = slot;
                }
            } else {
                bool equal = slot_key == key;
                if (!equal && !(key_is_plain(slot_key) && key_is_plain(key))) {
                    qn_obj_t *table = set->table;
                    size_t used = set->used;
                    equal = qn_obj_equal(slot_key, key);
                    if (set->table != table || set->used != used || *slot != slot_key) {
                        restart = true;  // a Python __eq__ changed the set under the probe
                        break;
                    }
                }
                if (equal) {
                    if (removing) {
                        set->used--;
                        *slot = vacated_key(set->table[(pos + 1) % alloc]);
                    }
                    return slot_key;
                }
            }
            if (++pos == alloc) {
                pos = 0;
            }
            if (pos == start) {
                if (!adding) {
                    return QN_NULL_OBJ;
                }
                if (avail == nullptr) {
                    qn_set_rehash(set);
                    restart = true;
                }
                break;
            }
        }
        if (restart) {
            continue;
        }
        set->used++;
        *avail = key;
        return key;
    }
}

qn_obj_t qn_set_remove_first(qn_set_t *set) {
    for (size_t pos = 0; pos < set->alloc; ++pos) {
        if (qn_set_slot_is_filled(set, pos)) {
            qn_obj_t key = set->table[pos];
            set->used--;
            set->table[pos] = vacated_key(set->table[(pos + 1) % set->alloc]);
            return key;
        }
    }
    return QN_NULL_OBJ;
}
