// The allocation front end of the collected heap, and small helpers shared by the whole core.
#pragma once
#include "py/qnconfig.h"

// Front-end flags of m_malloc_helper.
#define M_FLAG_RAISE (2)      // raise MemoryError on failure
#define M_FLAG_SCAN (4)       // contents hold pointers
#define M_FLAG_FINALISER (8)  // run __del__ before freeing

void *m_malloc(size_t num_bytes);
void *m_malloc0(size_t num_bytes);
void *m_malloc_maybe(size_t num_bytes);
void *m_malloc_without_collect(size_t num_bytes);  // unscanned
void *m_malloc_maybe_without_collect(size_t num_bytes);
void *m_malloc_helper(size_t num_bytes, uint8_t flags);
void *m_realloc(void *ptr, size_t new_num_bytes);
void *m_realloc_maybe(void *ptr, size_t new_num_bytes, bool allow_move);
void m_free(void *ptr);
QN_NORETURN void m_malloc_fail(size_t num_bytes);
void *m_tracked_calloc(size_t nmemb, size_t size);
void m_tracked_free(void *ptr_in);

#define m_new(type, num) ((type *)(m_malloc(sizeof(type) * (num))))
#define m_new_maybe(type, num) ((type *)(m_malloc_maybe(sizeof(type) * (num))))
#define m_new0(type, num) ((type *)(m_malloc0(sizeof(type) * (num))))
#define m_new_obj(type) (m_new(type, 1))
#define m_renew(type, ptr, old_num, new_num) ((type *)(m_realloc((ptr), sizeof(type) * (new_num))))
#define m_del(type, ptr, num) m_free(ptr)
#define m_del_obj(type, ptr) (m_del(type, ptr, 1))

#define QN_ARRAY_SIZE(a) (sizeof(a) / sizeof((a)[0]))

// The value of a digit in bases up to 36 ('0'-'9', then letters of either case); 99 for anything else.
static inline int qn_digit_value(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c |= 0x20;
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 10;
    }
    return 99;
}
