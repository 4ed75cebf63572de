// Creating and tearing down the interpreter of one run: memory from the outer heap, state, sys.path,
// and the teardown that keeps only the traceback text. Relies on the core, the VFS and the outer heap.
#include <string.h>
#include "extmod/vfs.h"
#include "main/main.h"
#include "platform/board_memory.h"
#include "py/interpreter.h"
#include "py/nlr.h"
#include "py/objlist.h"
#include "py/qnprint.h"
#include "py/qnstate.h"
#include "py/runtime.h"
#include "shared-bindings/socketpool/Socket.h"
#include "shared-bindings/wifi/__init__.h"
#include "shared-module/usb_hid/__init__.h"
#include "shared/readline/readline.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/prev_traceback.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/status_bar.h"
#include "supervisor/shared/workflow.h"

// Left below the limit for what runs past the last check: the frames down to the next check and the raise
// itself (a recursion error from deep inside attribute lookup or a sort key reached ~1 KiB past the limit;
// this leaves room for a formatted message too). The sanitizer's runtime needs more on that path.
#if KV_SANITIZE_ADDRESS
#define STACK_RESERVE (6 * 1024)
#else
#define STACK_RESERVE (3 * 1024)
#endif

static byte *_heap;
static byte *_pystack;

// The machine-stack top the interpreter measures from; set by korvane_main on its own frame.
void *supervisor_stack_top;

// The size settings.toml asks for (never in safe mode), falling back to the default when it cannot be had.
static byte *allocate_memory(safe_mode_t safe_mode, const char *key, size_t default_size, size_t min_size,
                             size_t *final_size) {
    size_t size = safe_mode == SAFE_MODE_NONE ? settings_get_size(key, default_size, min_size) : default_size;
    void *block = port_malloc(size, false);
    if (block == nullptr && size != default_size) {
        size = default_size;
        block = port_malloc(size, false);
    }
    if (block == nullptr) {
        reset_into_safe_mode(SAFE_MODE_NO_HEAP);
    }
    *final_size = size;
    return (byte *)block;
}

void start_qn(safe_mode_t safe_mode) {
    // Measured from the frame the collector scans from, which lies below the stack's real top (thread
    // start-up frames, and the thread's own records the host keeps there).
    void *stack_start;
    size_t stack_size;
    board_main_stack(&stack_start, &stack_size);
    size_t stack_limit = (size_t)((uintptr_t)supervisor_stack_top - (uintptr_t)stack_start) - STACK_RESERVE;
    supervisor_workflow_reset();
    filesystem_flush();
    readline_init0();
    qn_interp_config_t config = {.parts = QN_INTERP_FULL, .stack_top = supervisor_stack_top,
                                 .stack_limit = stack_limit};
    _pystack = allocate_memory(safe_mode, SETTINGS_KEY_PYSTACK_SIZE, KORVY_PYSTACK_SIZE_DEFAULT,
                               SETTINGS_PYSTACK_SIZE_MIN, &config.pystack_size);
    _heap = allocate_memory(safe_mode, SETTINGS_KEY_HEAP_START_SIZE, KORVY_HEAP_START_SIZE_DEFAULT,
                            SETTINGS_HEAP_START_SIZE_MIN, &config.heap_size);
    config.pystack = _pystack;
    config.heap = _heap;
    qn_interp_start(&config);  // the state record keeps the mount table and working directory
    // sys.path: '' from the start, then the root and /lib.
    qn_obj_list_append(qn_state_ctx.vm.sys_mutable, QN_OBJ_NEW_QSTR(QN_QSTR__slash_));
    qn_obj_list_append(qn_state_ctx.vm.sys_mutable, QN_OBJ_NEW_QSTR(QN_QSTR__slash_lib));
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        usb_hid_setup_devices();
        nlr_pop();
    } else {
        usb_hid_release_devices();  // no room for the report buffers: this run's HID devices have none
    }
    if (nlr_push(&nlr) == 0) {
        qn_vfs_chdir(QN_OBJ_NEW_QSTR(QN_QSTR__slash_));
        nlr_pop();
    }  // without a filesystem (safe mode) there is nothing to change into
}

static void count_strn(void *data, const char *str, size_t len) {
    *(size_t *)data += len;
}

// A second printing may differ from the counted one (the heap changed); it never writes past cap.
typedef struct {
    char *buf;
    size_t len, cap;
} fixed_text_t;

static void fixed_strn(void *data, const char *str, size_t len) {
    fixed_text_t *t = (fixed_text_t *)data;
    size_t room = t->cap - t->len;
    size_t n = len < room ? len : room;
    memcpy(t->buf + t->len, str, n);
    t->len += n;
}

static void record_traceback(qn_obj_t exception) {
    supervisor_set_prev_traceback(nullptr);
    if (exception == QN_OBJ_NULL || exception == QN_OBJ_FROM_PTR(&qn_state_ctx.vm.qn_reload_exception)) {
        return;
    }
    size_t len = 0;
    qn_print_t counter = {&len, count_strn};
    qn_obj_print_exception(&counter, exception);
    char *text = (char *)port_malloc(len + 1, false);
    if (text == nullptr) {
        return;  // the traceback was already shown; keeping its text is a convenience
    }
    fixed_text_t into_text = {text, 0, len};
    qn_print_t into = {&into_text, fixed_strn};
    qn_obj_print_exception(&into, exception);
    text[into_text.len] = '\0';
    supervisor_set_prev_traceback(text);
}

void stop_qn(void) {
    filesystem_restore_root();
    qn_vfs_umount_heap_mounts();
    background_callback_reset();
    usb_hid_release_devices();
    qn_interp_stop();
    port_free(_heap);
    _heap = nullptr;
    port_free(_pystack);
    _pystack = nullptr;
}

void cleanup_after_vm(qn_obj_t exception) {
    if (exception != QN_OBJ_SENTINEL) {
        record_traceback(exception);
    }
    wifi_user_reset();
    filesystem_flush();
    reset_displays();  // before the heap goes: the display keeps running on what lives outside it
    stop_qn();
    socketpool_user_reset();  // the sweep closed the program's sockets with their finalisers
    // A redraw asked for during the teardown (the radio switched off) went with the background queue.
    supervisor_status_bar_request_update(false);
    supervisor_workflow_reset();
}
