// The method cache: a direct-mapped table in static storage (32 entries, 384 bytes). Entries hold no
// reference: a cached function stays alive in its class's dictionary until the class changes, and a
// class that dies can only be replaced at its address by a new class, which clears the table.
#include "py/methodcache.h"
#include <string.h>
#include "py/objfun.h"
#include "py/objtype.h"

#define METHOD_CACHE_SIZE (32)  // the hash below picks 5 bits

typedef struct _method_cache_entry_t {
    const qn_obj_type_t *type;
    qn_obj_t fun;
    qstr attr;
} method_cache_entry_t;

static method_cache_entry_t method_cache[METHOD_CACHE_SIZE];

// Classes lie a few blocks apart and names are small numbers: both are multiplied up and the top bits of
// the 32-bit mix pick the entry.
static inline method_cache_entry_t *entry_for(const qn_obj_type_t *type, qstr attr) {
    uint32_t h = (uint32_t)((uintptr_t)type >> 4) * 0x9e3779b1u ^ (uint32_t)attr * 0x85ebca77u;
    return &method_cache[h >> 27];
}

void qn_method_cache_clear(void) {
    memset(method_cache, 0, sizeof(method_cache));
}

qn_obj_t qn_method_cache_get(const qn_obj_type_t *type, qstr attr) {
    const method_cache_entry_t *e = entry_for(type, attr);
    return e->type == type && e->attr == attr ? e->fun : QN_OBJ_NULL;
}

void qn_method_cache_put(const qn_obj_type_t *type, qstr attr, qn_obj_t fun) {
    if (!qn_obj_is_type(fun, &qn_type_fun_bc) && !qn_obj_is_type(fun, &qn_type_closure)) {
        return;
    }
    const qn_obj_type_t *native_base = nullptr;
    if (qn_obj_type_count_native_bases(type, &native_base) != 0) {
        return;
    }
    method_cache_entry_t *e = entry_for(type, attr);
    e->type = type;
    e->fun = fun;
    e->attr = attr;
}
