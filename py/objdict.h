// dict and OrderedDict over qn_map_t, with their keys/values/items views. Relies on py/map.h.
#pragma once
#include "py/map.h"
#include "py/obj.h"

typedef enum _qn_dict_view_kind_t {
    QN_DICT_VIEW_ITEMS = 0,
    QN_DICT_VIEW_KEYS = 1,
    QN_DICT_VIEW_VALUES = 2,
} qn_dict_view_kind_t;

// A view keeps a reference to the dict object, not a copy of its contents, and kind tells which
// part of each entry it stands for.
typedef struct _qn_obj_dict_view_t {
    qn_obj_base_t base;
    qn_obj_t dict;
    qn_dict_view_kind_t kind;
} qn_obj_dict_view_t;

extern const qn_obj_type_t qn_type_dict_view_items;
extern const qn_obj_type_t qn_type_dict_view_keys;
extern const qn_obj_type_t qn_type_dict_view_values;

qn_obj_t qn_obj_new_dict(size_t n_args);
void qn_obj_dict_init(qn_obj_dict_t *dict, size_t n_args);
qn_obj_t qn_obj_dict_store(qn_obj_t self_in, qn_obj_t key, qn_obj_t value);  // returns self
qn_obj_t qn_obj_dict_get(qn_obj_t self_in, qn_obj_t key);                    // missing: KeyError(key)
qn_obj_t qn_obj_dict_delete(qn_obj_t self_in, qn_obj_t key);                 // missing: KeyError(key)
qn_obj_t qn_obj_dict_copy(qn_obj_t self_in);
size_t qn_obj_dict_len(qn_obj_t self_in);
// dict.update(self, [other], **kw) as native code calls it.
qn_obj_t qn_obj_dict_update(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args);

// qn_obj_dict_get_map makes no such check itself, so this test fits before it wherever the
// object's type is not yet known.
static inline bool qn_obj_is_dict_or_ordereddict(qn_obj_t o) {
    return qn_obj_is_type(o, &qn_type_dict) || qn_obj_is_type(o, &qn_type_ordereddict);
}
// The cast is unchecked: dict must already be known to be a dict or OrderedDict. The pointer leads
// into the object itself, so changes made through it change the dict, and it must not outlive the
// object.
static inline qn_map_t *qn_obj_dict_get_map(qn_obj_t dict) {
    return &((qn_obj_dict_t *)QN_OBJ_TO_PTR(dict))->map;
}
