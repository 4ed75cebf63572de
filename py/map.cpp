// qn_map_t and qn_set_t: open addressing with linear probing (one probe loop for both), deleted-slot
// reuse, growth at two thirds full counting deleted slots, and a global cache of the slot where each
// key word was last found. Relies on py/runtime.h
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

// Tables up to this many slots may fill completely: a probe over them is short whatever the load, and
// instances keep their small member tables.
#define SMALL_TABLE (8)

// True when adding a key into a fresh empty slot would take the table past two thirds full, counting
// deleted slots, which probes must walk over as over live ones.
static inline bool table_too_full(size_t alloc, size_t used, size_t deleted) {
    return alloc > SMALL_TABLE && ((used + deleted + 1) * 3 > alloc * 2 || deleted == QN_MAP_DELETED_MAX);
}

// Slots for a rebuilt table of `used` keys about to take one more: room for twice that many once past
// the small sizes, so neither growth nor deletions rebuild it often.
// A slot count must fit its bit field; no heap the board has could hold a larger table anyway.
static size_t checked_alloc(size_t alloc) {
    if (alloc > QN_MAP_ALLOC_MAX) {
        qn_raise_msg(&qn_type_MemoryError, nullptr);
    }
    return alloc;
}

static size_t rebuilt_size(size_t used) {
    size_t n = used + 1;
    size_t alloc = qn_map_size_for(n);
    if (alloc > SMALL_TABLE) {
        alloc = qn_map_size_for(2 * n);
    }
    return checked_alloc(alloc);
}

// A deleted marker's count saturates: past the limit (only tables larger than most heaps reach it) the
// count is low, which can only delay a rebuild.
template <typename table_t>
static inline void count_marker_added(table_t *t) {
    if (t->deleted != QN_MAP_DELETED_MAX) {
        t->deleted = t->deleted + 1;
    }
}
template <typename table_t>
static inline void count_marker_reused(table_t *t) {
    if (t->deleted != 0) {
        t->deleted = t->deleted - 1;
    }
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

// Similar texts have close hashes (the last byte only changes the low bits), and so do neighbouring
// numbers, which linear probing would turn into long runs: a probe starts from the hash with its bits
// mixed. Every key goes through the same mixing, so equal keys of different types still meet.
static inline size_t spread_hash(size_t hash) {
    uint32_t h = (uint32_t)hash;
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

static size_t object_hash(qn_obj_t key) {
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

// The number a key's probe starts from.
static inline size_t key_hash(qn_obj_t key) {
    return spread_hash(object_hash(key));
}

size_t qn_map_probe_start(qn_obj_t key, size_t alloc) {
    return key_hash(key) % alloc;
}

void qn_map_init(qn_map_t *map, size_t n) {
    checked_alloc(n);
    map->table = n ? m_new0(qn_map_elem_t, n) : nullptr;
    map->alloc = n;
    map->deleted = 0;
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
    map->is_ordered = 0;
}

void qn_map_init_fixed_table(qn_map_t *map, size_t n, const qn_obj_t *table) {
    map->alloc = n;
    map->deleted = 0;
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
    map->deleted = 0;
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
    if (map->is_ordered) {
        size_t new_alloc = checked_alloc(qn_map_size_for(old_alloc + 1));
        qn_map_elem_t *grown = m_renew(qn_map_elem_t, old_table, old_alloc, new_alloc);
        memset(grown + old_alloc, 0, (new_alloc - old_alloc) * sizeof(qn_map_elem_t));
        map->table = grown;
        map->alloc = new_alloc;
        return;
    }
    // The old table stays intact until the new one is complete, so a failed allocation loses nothing.
    size_t new_alloc = rebuilt_size(map->used);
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
        map->deleted = 0;
        map->all_keys_are_qstrs = all_qstrs;
        if (old_table != nullptr) {
            m_del(qn_map_elem_t, old_table, old_alloc);
        }
        return;
    }
}

// Outcome of comparing a probed key: equal, unequal, or the table changed under a Python __eq__.
typedef enum { KEY_DIFFERENT, KEY_SAME, KEY_TABLE_CHANGED } key_match_t;

// Slot access for the two table kinds, so that one probe loop serves maps (key/value pairs) and sets.
static inline qn_obj_t *slot_key(qn_map_t *map, size_t pos) {
    return &map->table[pos].key;
}
static inline qn_obj_t *slot_key(qn_set_t *set, size_t pos) {
    return &set->table[pos];
}

// Word comparison only (compare_full false) is the common case of names: it never calls equality and
// never runs Python code, so the probe loops below compile to plain word tests for it.
template <bool compare_full, typename table_t>
static inline key_match_t match_key(table_t *t, qn_obj_t *slot, qn_obj_t key) {
    qn_obj_t slot_key_word = *slot;
    if (slot_key_word == key) {
        return KEY_SAME;
    }
    if (!compare_full || (key_is_plain(slot_key_word) && key_is_plain(key))) {
        return KEY_DIFFERENT;
    }
    if (qn_obj_is_str(slot_key_word) && qn_obj_is_str(key)) {
        // Two exact strings compare by their bytes: no Python code runs, the table cannot change.
        return qn_obj_str_equal(slot_key_word, key) ? KEY_SAME : KEY_DIFFERENT;
    }
    const void *table = t->table;
    size_t used = t->used;
    bool equal = qn_obj_equal(slot_key_word, key);
    // The comparison may have run Python code that grew, cleared or edited the table: the probe must
    // not go on over a freed table nor return a slot that no longer holds the compared key.
    if (t->table != table || t->used != used || *slot != slot_key_word) {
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
            key_match_t m = match_key<compare_full>(map, &elem->key, key);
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
            qn_map_elem_t *grown = m_renew(qn_map_elem_t, map->table, old_alloc, checked_alloc(old_alloc + 4));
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

typedef enum { PROBE_FOUND, PROBE_ABSENT, PROBE_RESTART } probe_outcome_t;

// Walks the probe chain of key in a map's or a set's table (alloc > 0). Found: *pos is the key's slot.
// Absent: *pos is where the key would go (the chain's first deleted slot, else the empty slot that ends
// the chain), or alloc when the chain covers the whole table. Restart: a Python __eq__ changed the table.
template <bool compare_full, typename table_t>
static probe_outcome_t probe(table_t *t, qn_obj_t key, size_t hash, size_t *pos_out) {
    size_t alloc = t->alloc;
    size_t start = hash % alloc;
    size_t pos = start;
    size_t avail = alloc;
    for (;;) {
        qn_obj_t *slot = slot_key(t, pos);
        if (*slot == QN_NULL_OBJ) {
            *pos_out = avail != alloc ? avail : pos;
            return PROBE_ABSENT;
        }
        if (*slot == QN_MARK_OBJ) {
            if (avail == alloc) {
                avail = pos;
            }
        } else {
            key_match_t m = match_key<compare_full>(t, slot, key);
            if (m == KEY_TABLE_CHANGED) {
                return PROBE_RESTART;
            }
            if (m == KEY_SAME) {
                *pos_out = pos;
                return PROBE_FOUND;
            }
        }
        if (++pos == alloc) {
            pos = 0;
        }
        if (pos == start) {
            *pos_out = avail;
            return PROBE_ABSENT;
        }
    }
}

// Whether the absent key's slot from probe() can take it, or the table must be rebuilt first.
template <typename table_t>
static inline bool slot_takes_key(table_t *t, size_t pos) {
    if (pos == t->alloc) {
        return false;
    }
    if (*slot_key(t, pos) == QN_MARK_OBJ) {
        return true;  // reusing a deleted slot adds no load
    }
    return !table_too_full(t->alloc, t->used, t->deleted);
}

// Puts the removal marker into slot pos: an empty slot when the probe chain would stop at the next
// slot anyway, otherwise a counted deleted marker.
template <typename table_t>
static inline void vacate_slot(table_t *t, size_t pos) {
    size_t next = pos + 1 == t->alloc ? 0 : pos + 1;
    if (*slot_key(t, next) == QN_NULL_OBJ) {
        *slot_key(t, pos) = QN_NULL_OBJ;
    } else {
        *slot_key(t, pos) = QN_MARK_OBJ;
        count_marker_added(t);
    }
    t->used--;
}

// Fills the slot probe() chose for an absent key.
template <typename table_t>
static inline void take_slot(table_t *t, size_t pos, qn_obj_t key) {
    if (*slot_key(t, pos) == QN_MARK_OBJ) {
        count_marker_reused(t);
    }
    *slot_key(t, pos) = key;
    t->used++;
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
        size_t pos;
        probe_outcome_t outcome = probe<compare_full>(map, key, hash, &pos);
        if (outcome == PROBE_RESTART) {
            continue;
        }
        qn_map_elem_t *elem = &map->table[pos];
        if (outcome == PROBE_FOUND) {
            *lookup_cache_entry(key) = (uint8_t)pos;
            if (kind & QN_MAP_LOOKUP_REMOVE_IF_FOUND) {
                vacate_slot(map, pos);
            }
            return elem;
        }
        if (!(kind & QN_MAP_LOOKUP_ADD_IF_NOT_FOUND)) {
            return nullptr;
        }
        if (!slot_takes_key(map, pos)) {
            qn_map_rehash(map);
            continue;
        }
        take_slot(map, pos, key);
        elem->value = QN_NULL_OBJ;
        if (!qn_obj_is_qstr(key)) {
            map->all_keys_are_qstrs = 0;
        }
        *lookup_cache_entry(key) = (uint8_t)pos;
        return elem;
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
    vacate_slot(map, pos);
    map->table[pos].value = QN_NULL_OBJ;
}

// ---- sets ----

void qn_set_init(qn_set_t *set, size_t n) {
    checked_alloc(n);
    set->alloc = n;
    set->deleted = 0;
    set->used = 0;
    set->table = n ? m_new0(qn_obj_t, n) : nullptr;
}

void qn_set_clear(qn_set_t *set) {
    if (set->table != nullptr) {
        m_del(qn_obj_t, set->table, set->alloc);
    }
    set->alloc = 0;
    set->deleted = 0;
    set->used = 0;
    set->table = nullptr;
}

void qn_set_rehash(qn_set_t *set) {
    size_t old_alloc = set->alloc;
    qn_obj_t *old_table = set->table;
    size_t new_alloc = rebuilt_size(set->used);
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
        set->deleted = 0;
        if (old_table != nullptr) {
            m_del(qn_obj_t, old_table, old_alloc);
        }
        return;
    }
}

qn_obj_t qn_set_lookup(qn_set_t *set, qn_obj_t key, qn_map_lookup_kind_t kind) {
    bool adding = kind & QN_MAP_LOOKUP_ADD_IF_NOT_FOUND;
    size_t hash = key_hash(key);
    for (;;) {
        if (set->alloc == 0) {
            if (!adding) {
                return QN_NULL_OBJ;  // cleared meanwhile
            }
            qn_set_rehash(set);
        }
        size_t pos;
        probe_outcome_t outcome = probe<true>(set, key, hash, &pos);
        if (outcome == PROBE_RESTART) {
            continue;
        }
        if (outcome == PROBE_FOUND) {
            qn_obj_t found = set->table[pos];
            if (kind & QN_MAP_LOOKUP_REMOVE_IF_FOUND) {
                vacate_slot(set, pos);
            }
            return found;
        }
        if (!adding) {
            return QN_NULL_OBJ;
        }
        if (!slot_takes_key(set, pos)) {
            qn_set_rehash(set);
            continue;
        }
        take_slot(set, pos, key);
        return key;
    }
}

qn_obj_t qn_set_remove_first(qn_set_t *set) {
    for (size_t pos = 0; pos < set->alloc; ++pos) {
        if (qn_set_slot_is_filled(set, pos)) {
            qn_obj_t key = set->table[pos];
            vacate_slot(set, pos);
            return key;
        }
    }
    return QN_NULL_OBJ;
}
