// The core's host face: everything the interpreter needs from the system around it besides the console
// (py/qnhal.h) and the module registry (py/objmodule.h). Declared here, provided on the board by the
// supervisor (supervisor/core_host/; the background work by its queue, the collection observer by
// supervisor/faces/) and by small stand-ins in host programs (tools/qnrun/).
#pragma once
#include "py/obj.h"
#include "py/vstr.h"

// Heap areas for the collector, from the memory that outlives an interpreter run; null when none is left.
void *qn_host_heap_area_alloc(size_t size);
void qn_host_heap_area_free(void *area);
// An allocation asked for while no interpreter runs: a firmware fault, from which the host resets.
QN_NORETURN void qn_host_fatal_alloc_outside_vm(void);

// Wakes the main thread from a sleep or a wait (callable from interrupt context).
void qn_host_wake_main_thread(void);
// Runs the system's queued background work; called at the interpreter's safe points.
void qn_host_background_work(void);
// Called as a collection starts and after it ends, when the heap's use is highest and lowest: a host
// program may sample the heap here (the board does nothing).
void qn_host_collection_observed(void);

// Fills buf with random bytes for seeding generators (not for secrets).
void qn_host_random_bytes(void *buf, size_t len);

// Edits one line at the console after prompt: 0 with the line in line, else the control character that
// ended it: Ctrl-C, or Ctrl-D (on an empty line, the end of input).
#define QN_HOST_LINE_CTRL_C (3)
#define QN_HOST_LINE_CTRL_D (4)
int qn_host_readline(vstr_t *line, const char *prompt);

// Files, for import and open() (the filesystem layer, extmod/vfs.h, provides these).
typedef enum {
    QN_IMPORT_STAT_NO_EXIST = 0,
    QN_IMPORT_STAT_DIR = 1,
    QN_IMPORT_STAT_FILE = 2,
} qn_import_stat_t;
// What path names: nothing, a directory or a file.
qn_import_stat_t qn_vfs_import_stat(const char *path);
// open(file, mode='r', ...): the built-in open of builtins and io.
qn_obj_t qn_vfs_open(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args);
QN_DECLARE_CONST_FUN_OBJ_KW(qn_vfs_open_obj);
