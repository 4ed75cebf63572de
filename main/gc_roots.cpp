// The run loop's side of the collector: every root of a full collection, and the growth bound.
// Relies on py/gc.h, the state in py/qnstate.h, the background-callback queue and the outer heap; later
// roots (displays, USB HID, Wi-Fi) join gc_collect here before gc_collect_end.
#include <stddef.h>
#include "py/gc.h"
#include "py/qnstate.h"
#include "supervisor/port_heap.h"
#include "shared-bindings/wifi/__init__.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/display.h"
#include "shared-module/usb_hid/__init__.h"

// Callee-saved registers may hold the only copy of a heap pointer: store them in an array on this
// frame and scan from there to the stack top. Not inlined, so the caller's saved registers lie in the
// scanned range; not instrumented, since the scan reads the sanitizer's stack redzones.
__attribute__((noinline, no_sanitize_address)) static void gc_collect_regs_and_stack(void) {
    uintptr_t regs[10] = {0};
    #if defined(__i386__)
    __asm__ volatile(
        "movl %%ebx, 0(%0)\n\t"
        "movl %%esi, 4(%0)\n\t"
        "movl %%edi, 8(%0)\n\t"
        "movl %%ebp, 12(%0)\n\t"
        "movl %%esp, 16(%0)\n\t"
        :
        : "a"(regs)
        : "memory");
    #elif defined(__arm__)
    __asm__ volatile("stmia %0, {r4-r12, sp}\n\t" : : "r"(regs) : "memory");
    #else
    #error "capture the callee-saved registers of this architecture"
    #endif
    uintptr_t from = (uintptr_t)regs;
    uintptr_t top = (uintptr_t)qn_state_ctx.thread.stack_top;
    if (top > from) {
        gc_collect_root((void **)regs, (top - from) / sizeof(uintptr_t));
    }
}

// The state's root run, which gc_collect_start scans, holds the mount table, the current mount and the asyncio
// context: heap data no Python object may hold. The interned-string chunk pointer lies past it.
#define KV_IN_ROOT_RUN(field)                                                           \
    (offsetof(qn_state_ctx_t, field) >= offsetof(qn_state_ctx_t, thread.dict_locals) && \
     offsetof(qn_state_ctx_t, field) < offsetof(qn_state_ctx_t, vm.qstr_last_chunk))
static_assert(KV_IN_ROOT_RUN(vm.vfs_mount_table) && KV_IN_ROOT_RUN(vm.vfs_cur) && KV_IN_ROOT_RUN(vm.qn_asyncio_context),
              "the mount table and the asyncio context are collector roots");

void gc_collect(void) {
    gc_collect_start();
    gc_collect_regs_and_stack();
    // The interned-string chunk being filled: heap data no Python object holds, just past the state's root run.
    gc_collect_root((void **)&qn_state_ctx.vm.qstr_last_chunk, 1);
    background_callback_gc_collect();  // queued callbacks' data may live only in the queue
    displayio_gc_collect();  // the display slots are static: their groups and buses are reached only from there
    usb_hid_gc_collect();               // the stored HID records are static; their run's buffers are not
    common_hal_wifi_gc_collect();
    gc_collect_end();
}

size_t gc_get_max_new_split(void) {
    return port_heap_get_largest_free_size();
}
