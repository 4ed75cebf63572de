// The byte stream the settings reader scans: /settings.toml on the internal filesystem, or a text a test
// installs in its place. Relies on the supervisor's file layer.
#pragma once
#include <stddef.h>
#include "py/qnconfig.h"
#include "supervisor/shared/supervisor_vfs.h"

typedef struct _settings_source_t settings_source_t;
struct _settings_source_t {
    // Up to len bytes into buf: the count, 0 at the end, negative when the read fails.
    int (*read)(settings_source_t *self, byte *buf, size_t len);
    void (*close)(settings_source_t *self);
};

// Room for the file source on the caller's stack (the open file carries its sector buffer).
typedef struct {
    settings_source_t base;
    supervisor_vfs_file_t file;
} settings_file_source_t;

// Opens the settings text, using *storage when it needs room; NULL when it cannot be opened.
typedef settings_source_t *(*settings_opener_t)(settings_file_source_t *storage);

// /settings.toml on the internal filesystem; NULL when no filesystem is mounted or the file is missing.
settings_source_t *settings_open_file(settings_file_source_t *storage);

// Replaces the opener for every later lookup (NULL: settings_open_file again).
void settings_set_opener(settings_opener_t opener);
