// The web workflow's pages, stored gzip-compressed in the firmware image and sent as stored.
#pragma once
#include <stddef.h>
#include <stdint.h>

typedef struct {
    const char *name;  // e.g. "welcome.html"
    const char *content_type;
    const uint8_t *data;  // gzip stream
    uint32_t length;
} web_page_t;

extern const web_page_t web_pages[];
extern const size_t web_pages_count;

// The page stored under name, or NULL.
const web_page_t *web_page_find(const char *name);
