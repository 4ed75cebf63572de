// Looking up the stored pages by name (the table itself is generated at build time).
#include "supervisor/shared/web_workflow/web_pages.h"
#include <string.h>

const web_page_t *web_page_find(const char *name) {
    for (size_t i = 0; i < web_pages_count; i++) {
        if (strcmp(web_pages[i].name, name) == 0) {
            return &web_pages[i];
        }
    }
    return NULL;
}
