// File operations the workflows share (the web workflow today): moving, making folders with their
// parents and deleting whole trees on a native FAT mount, with FAT result codes and no interpreter.
// The caller holds the volume's workflow lock. Relies on supervisor/shared/supervisor_vfs.h.
#pragma once
#include <stdint.h>
#include "supervisor/shared/supervisor_vfs.h"

FRESULT supervisor_workflow_move(supervisor_vfs_t *vfs, const char *old_path, const char *new_path);
FRESULT supervisor_workflow_mkdir(supervisor_vfs_t *vfs, uint64_t mtime_ns, const char *path);
// Makes path and every missing folder above it; FR_EXIST when path itself already exists (a file in
// the way of a parent also gives FR_EXIST).
FRESULT supervisor_workflow_mkdir_parents(supervisor_vfs_t *vfs, uint64_t mtime_ns, const char *path);
// Deletes path; a folder with everything in it, deepest first. Walks with one path buffer rather than
// recursion, so a deep tree cannot exhaust the stack.
FRESULT supervisor_workflow_delete_recursive(supervisor_vfs_t *vfs, const char *path);

// Any thread: queues the web workflow's background callback when the workflow is running (its sockets
// may be ready).
void supervisor_workflow_request_background(void);

// At start-up and at every interpreter start and teardown: (re)starts the web workflow when the
// settings ask for it and queues its background work.
void supervisor_workflow_reset(void);
