// The interpreter state record qn_state_ctx (thread, VM and memory parts), recreated for every run.
// Relies on py/gc.h (memory part), py/nlr.h, py/objexcept.h (inline exception objects), py/qstr.h.
#pragma once
#include "py/gc.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/qstr.h"

typedef enum {
    WARNINGS_DEFAULT = 0,
    WARNINGS_ERROR = 1,
    WARNINGS_IGNORE = 2,
    WARNINGS_ALWAYS = 3,
    WARNINGS_MODULE = 4,
    WARNINGS_ONCE = 5,
} qn_warnings_action_t;

#define QN_READLINE_HIST_SIZE (8)
#define QN_MAP_LOOKUP_CACHE_SIZE (128)

struct _qn_vfs_mount_t;

typedef struct _qn_state_thread_t {
    byte *stack_top;     // highest address of the interpreter thread's machine stack
    size_t stack_limit;  // machine-stack bytes the interpreter may use
    byte *pystack_start;
    byte *pystack_end;
    byte *pystack_cur;
    uint16_t gc_lock_depth;  // bit 0: collecting; bits 15..1: lock count (each lock adds 2)
    struct _qn_vm_frame_link_t *vm_frames;  // the running bytecode frames, innermost first (py/vm.cpp)
    // The collector scans from here up to vm.qstr_last_chunk as roots; keep the order.
    qn_obj_dict_t *dict_locals;
    qn_obj_dict_t *dict_globals;
    nlr_buf_t *nlr_top;
    nlr_jump_callback_node_t *nlr_jump_callback_top;
    volatile qn_obj_t qn_pending_exception;  // raised at the next check point; written from interrupts
    qn_obj_t stop_iteration_arg;
    qn_warnings_action_t warnings_action;
} qn_state_thread_t;

typedef struct _qn_state_vm_t {
    const qstr_pool_t *last_pool;
    void *m_tracked_head;
    qn_obj_traceback_t qn_emergency_traceback_obj;
    qn_obj_exception_t qn_emergency_exception_obj;
    qn_obj_exception_t qn_kbd_exception;
    qn_obj_exception_t qn_reload_exception;
    qn_obj_dict_t qn_loaded_modules_dict;  // sys.modules
    qn_obj_dict_t dict_main;               // globals of __main__
    qn_obj_dict_t *qn_module_builtins_override_dict;
    char *cwd_path;
    const char *readline_hist[QN_READLINE_HIST_SIZE];
    qn_obj_list_t qn_sys_argv_obj;
    qn_obj_t sys_mutable;  // sys.path
    struct _qn_vfs_mount_t *vfs_cur;
    struct _qn_vfs_mount_t *vfs_mount_table;
    qn_obj_dict_t *qn_asyncio_context;  // the scheduler's globals, from the latest Task(coro, globals)
    qn_obj_dict_t *obj_extras;          // what objects have no field for: function attributes, metaclasses
    // End of the root run.
    byte *qstr_last_chunk;
    size_t qstr_last_alloc;
    size_t qstr_last_used;
    qn_uint_t qn_optimise_value;
    uint8_t map_lookup_cache[QN_MAP_LOOKUP_CACHE_SIZE];
} qn_state_vm_t;

typedef struct _qn_state_ctx_t {
    qn_state_thread_t thread;
    qn_state_vm_t vm;
    qn_state_mem_t mem;
} qn_state_ctx_t;

static_assert(sizeof(qn_state_thread_t) == 56 && sizeof(qn_state_vm_t) == 344, "state part layout");
static_assert(sizeof(qn_state_ctx_t) == 984, "the state record is 984 bytes on the board");

extern qn_state_ctx_t qn_state_ctx;

#define QN_STATE_THREAD(x) (qn_state_ctx.thread.x)
#define QN_STATE_VM(x) (qn_state_ctx.vm.x)
#define QN_STATE_MEM(x) (qn_state_ctx.mem.x)

// The collector's root run: from thread.dict_locals up to (not including) vm.qstr_last_chunk.
#define QN_STATE_ROOT_START ((void **)&qn_state_ctx.thread.dict_locals)
#define QN_STATE_ROOT_WORDS \
    ((size_t)((offsetof(qn_state_ctx_t, vm.qstr_last_chunk) - offsetof(qn_state_ctx_t, thread.dict_locals)) / sizeof(void *)))

static_assert(QN_STATE_ROOT_WORDS == 57, "the collector's root run is 57 words");

// Set up the state for a new run (interned strings, preallocated exceptions, sys.modules, __main__,
// sys.path, sys.argv). qn_deinit, at teardown, drops what would point into the freed heap.
void qn_init(void);
void qn_deinit(void);
