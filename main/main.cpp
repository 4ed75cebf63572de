// The run loop: start-up, then boot.py once and the cycle of code file, wait, prompt and soft reboot,
// each run in a fresh interpreter. Relies on the interpreter lifecycle, the code runner and the console.
#include "main/main.h"
#include "main/boot_output.h"
#include "main/host_copy.h"
#include "main/host_run.h"
#include <string.h>
#include "extmod/vfs.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "platform/hwinfo.h"
#include "py/qnhal.h"
#include "py/qnprint.h"
#include "py/qnstate.h"
#include "shared/readline/readline.h"
#include "shared/runtime/pyexec.h"
#include "shared/runtime/version.h"
#include "supervisor/shared/workflow.h"
#include "supervisor/port.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/run_reason.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/status_bar.h"
#include "supervisor/shared/translate/translate.h"
#include "supervisor/shared/usb.h"
#include "shared-module/usb_hid/__init__.h"

extern void *supervisor_stack_top;

static const char line_clear[] = "\x1b[2K\x1b[0G";

// How often the idle wait after a code phase looks again (raw ticks, 1/1024 s): while a reload waits out
// its quiet time, and otherwise for the console being connected or gone.
#define RELOAD_CHECK_RAW_TICKS (16)
#define CONNECTION_CHECK_RAW_TICKS (100)

static const char *const boot_files[] = {"boot.py", "boot.txt"};
static const char *const code_files[] = {"code.txt", "code.py", "main.py", "main.txt"};
static const char *const double_extension_files[] = {"code.txt.py", "code.py.txt", "code.txt.txt", "code.py.py",
                                                      "main.txt.py", "main.py.txt", "main.txt.txt", "main.py.py"};
static const char *const repl_files[] = {"repl.py"};

static const char *volatile _current_executing_filename;
static pyexec_result_t _exec_result;
// The code phase's file runs are the program's output for a host session.
static bool _running_code_file;

#define countof(a) (sizeof(a) / sizeof((a)[0]))

// The run-state field of the status bar: the file running, else where the last one failed, else "Done".
static void run_state_field(void) {
    const char *name = _current_executing_filename;
    if (name != nullptr) {
        serial_write(name);
    } else if (_exec_result.return_code == PYEXEC_EXCEPTION && _exec_result.exception_line > 0 &&
               _exec_result.exception != QN_OBJ_NULL) {
        qn_printf(&qn_plat_print, "%d@%s %q", _exec_result.exception_line, _exec_result.exception_filename,
                  qn_obj_get_type(_exec_result.exception)->name);
    } else {
        serial_write_compressed(QN_ERROR_TEXT("Done"));
    }
}

bool maybe_run_list(const char *const *filenames, size_t n_filenames) {
    _exec_result.return_code = 0;
    _exec_result.exception = QN_OBJ_NULL;
    _exec_result.exception_line = 0;
    const char *found = nullptr;
    for (size_t i = 0; i < n_filenames && found == nullptr; i++) {
        if (qn_vfs_import_stat(filenames[i]) == QN_IMPORT_STAT_FILE) {
            found = filenames[i];
        }
    }
    _current_executing_filename = found;
    if (found == nullptr) {
        return false;
    }
    serial_write(line_clear);  // directly: not part of the captured boot output
    qn_hal_stdout_tx_str(found);
    serial_write_compressed(QN_ERROR_TEXT(" output:\r\n"));
    supervisor_status_bar_update();
    host_run_program_output(_running_code_file);
    pyexec_file(found, &_exec_result);
    host_run_program_output(false);
    _current_executing_filename = nullptr;
    supervisor_status_bar_update();
    return true;
}

// The processor's unique ID as 32 upper-case hex byte pairs, zero-padded when the hardware's is shorter.
static void print_uid(void) {
    uint8_t uid[32] = {0};
    hwinfo_get_device_id(uid, sizeof uid);
    qn_print_str(&qn_plat_print, "UID:");
    for (uint8_t b : uid) {
        qn_printf(&qn_plat_print, "%02X", b);
    }
    qn_print_str(&qn_plat_print, "\n");
}

static void run_boot_py(safe_mode_t safe_mode) {
    if (safe_mode == SAFE_MODE_NO_HEAP) {
        return;
    }
    bool ok_to_run = filesystem_present() && safe_mode == SAFE_MODE_NONE && qn_state_ctx.vm.vfs_mount_table != nullptr;
    start_qn(safe_mode);
    if (ok_to_run) {
        supervisor_status_bar_suspend();
        vstr_t captured;
        vstr_init(&captured, SERIAL_BOOT_OUTPUT_MAX);
        boot_output = &captured;
        fs_user_mount_t *korvy = filesystem_korvy();
        filesystem_set_ignore_write_protection(korvy, true);
        qn_printf(&qn_plat_print, "%s\nBoard ID:%s\n", KORVANE_VERSION_BANNER, KORVANE_BOARD_ID);
        print_uid();
        maybe_run_list(boot_files, countof(boot_files));
        boot_output = nullptr;
        supervisor_status_bar_resume();
        boot_output_write_if_changed(captured.buf, captured.len);
        filesystem_set_ignore_write_protection(korvy, false);
    }
    cleanup_after_vm(_exec_result.exception);
    _exec_result.exception = QN_OBJ_NULL;
}

static void print_wait_block(safe_mode_t safe_mode) {
    serial_write(line_clear);
    if (autoreload_is_enabled()) {
        serial_write_compressed(
            QN_ERROR_TEXT("Auto-reload is on. Simply save files over USB to run them or enter REPL to disable.\r\n"));
    } else {
        serial_write_compressed(QN_ERROR_TEXT("Auto-reload is off.\r\n"));
    }
    if (safe_mode != SAFE_MODE_NONE) {
        serial_write_compressed(QN_ERROR_TEXT("Running in safe mode! Not running saved code.\r\n"));
    }
    print_safe_mode_message(safe_mode);
    qn_hal_stdout_tx_str("\r\n");
    serial_write_compressed(QN_ERROR_TEXT("Press any key to enter the REPL. Use CTRL-D to reload.\r\n"));
}

// The wait after a code phase: true (skip the prompt) when the code is to run again, after a quiet
// auto-reload or CTRL-D; false when any other key asks for the prompt.
static bool wait_for_key_or_reload(safe_mode_t safe_mode, uint8_t *stickiness) {
    bool printed_press_any_key = false;
    for (;;) {
        background_callback_run_all();
        if (autoreload_ready()) {
            *stickiness |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD;
            autoreload_reset();
            return true;
        }
        if (serial_connected() && serial_bytes_available() > 0 && !autoreload_pending()) {
            bool reload = serial_read() == CHAR_CTRL_D;  // any other key is consumed, not given to the prompt
            if (reload) {
                supervisor_set_run_reason(RUN_REASON_REPL_RELOAD);
            }
            return reload;
        }
        if (!printed_press_any_key && serial_connected() && !autoreload_pending()) {
            print_wait_block(safe_mode);
            printed_press_any_key = true;
        }
        printed_press_any_key = printed_press_any_key && serial_connected();
        // A key, queued background work and a computer's write onto the drive each wake the board; the
        // end of a pending reload's quiet time and the console's connection are looked at from time to time.
        port_interrupt_after_ticks(autoreload_pending() ? RELOAD_CHECK_RAW_TICKS : CONNECTION_CHECK_RAW_TICKS);
        port_idle_until_interrupt();
    }
}

// Changes into the request's directory; one removed since the request was made leaves "/" current.
static void change_into(const char *directory) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qn_vfs_chdir(qn_obj_new_str(directory, strlen(directory)));
        nlr_pop();
    }
}

// The file a next-code request names, if any; true when it ran. The name is copied first: the program may
// replace the request, freeing it, while its file runs.
static bool run_next_code_file(void) {
    const supervisor_next_code_info_t *info = next_code_configuration;
    if (info == nullptr || info->filename[0] == '\0') {
        return false;
    }
    size_t len = strlen(info->filename);
    char *name = (char *)port_malloc(len + 1, false);
    if (name == nullptr) {
        return false;
    }
    memcpy(name, info->filename, len + 1);
    if (info->working_directory != nullptr) {
        change_into(info->working_directory);
    }
    const char *const list[] = {name};
    bool ran = maybe_run_list(list, 1);
    if (!ran) {
        serial_write(name);
        serial_write_compressed(QN_ERROR_TEXT(" not found.\r\n"));
    }
    port_free(name);
    return ran;
}

// Runs the code file in a fresh interpreter and tears it down; true when a file ran.
static bool run_code_file(uint8_t *next_code_options) {
    start_qn(SAFE_MODE_NONE);
    if (next_code_configuration != nullptr) {
        next_code_configuration->options &= ~SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
        *next_code_options = next_code_configuration->options;
    }
    _running_code_file = true;
    bool ran = run_next_code_file() || maybe_run_list(code_files, countof(code_files));
    if (!ran && maybe_run_list(double_extension_files, countof(double_extension_files))) {
        ran = true;
        serial_write_compressed(QN_ERROR_TEXT("WARNING: Your code filename has two extensions\r\n"));
    }
    _running_code_file = false;
    if ((_exec_result.return_code & PYEXEC_RELOAD) && supervisor_get_run_reason() == RUN_REASON_AUTO_RELOAD) {
        serial_write_compressed(QN_ERROR_TEXT("\r\nCode stopped by auto-reload. Reloading soon.\r\n"));
    } else {
        serial_write_compressed(QN_ERROR_TEXT("\r\nCode done running.\r\n"));
    }
    cleanup_after_vm(_exec_result.exception);
    _exec_result.exception = QN_OBJ_NULL;
    return ran;
}

// The code phase; true when the prompt is to be skipped (code runs again).
static bool run_code_py(safe_mode_t safe_mode) {
    uint8_t next_code_options = 0;
    uint8_t stickiness = SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;  // a request made during this run survives it
    bool skip_repl = false;
    bool skip_wait = false;
    if (safe_mode == SAFE_MODE_NONE) {
        filesystem_flush();
    } else if (host_run_active()) {
        host_run_refused(safe_mode);
    }
    if (safe_mode == SAFE_MODE_NONE && !autoreload_pending()) {
        bool ran = run_code_file(&next_code_options);
        int rc = _exec_result.return_code;
        if (rc & PYEXEC_RELOAD) {
            stickiness |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD;
            // A reload asked for from Python reruns at once; an auto-reload waits for the quiet period.
            skip_repl = skip_wait = supervisor_get_run_reason() != RUN_REASON_AUTO_RELOAD;
        } else if (rc == 0) {
            stickiness |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS;
            skip_repl = skip_wait = (next_code_options & SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS) != 0;
        } else {
            stickiness |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR;
            skip_repl = skip_wait = (next_code_options & SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR) != 0;
        }
        if (rc & PYEXEC_FORCED_EXIT) {
            skip_repl = false;  // SystemExit: straight to the prompt
            skip_wait = true;
        }
        if (host_run_active() && !(skip_repl && skip_wait)) {
            host_run_finish(rc, ran);
        }
    }
    if (!skip_wait) {
        skip_repl = wait_for_key_or_reload(safe_mode, &stickiness);
    }
    if (next_code_configuration != nullptr && (next_code_configuration->options & stickiness) == 0) {
        port_free(next_code_configuration);
        next_code_configuration = nullptr;
    }
    return skip_repl;
}

static int run_repl(safe_mode_t safe_mode) {
    filesystem_flush();
    start_qn(safe_mode);
    autoreload_suspend(AUTORELOAD_SUSPEND_REPL);  // file writes do not reload while the prompt runs
    if (safe_mode == SAFE_MODE_NONE) {
        maybe_run_list(repl_files, countof(repl_files));
    }
    int exit_code;
    if (pyexec_mode_kind == PYEXEC_MODE_RAW_REPL) {
        supervisor_status_bar_suspend();
        exit_code = pyexec_raw_repl();
        supervisor_status_bar_resume();
    } else {
        _current_executing_filename = "REPL";
        supervisor_status_bar_update();
        exit_code = pyexec_friendly_repl();
        _current_executing_filename = nullptr;
        supervisor_status_bar_update();
    }
    cleanup_after_vm(QN_OBJ_SENTINEL);  // the last program's traceback outlives the prompt
    autoreload_resume(AUTORELOAD_SUSPEND_REPL);
    supervisor_set_run_reason(RUN_REASON_REPL_RELOAD);
    return exit_code;
}

// Everything runs below korvane_main's frame, so the collector's stack scan from there covers every
// local of the loop, whatever order the compiler lays them out in.
__attribute__((noinline)) static int run_board(void) {
    set_safe_mode(port_init());
    port_heap_init();
    serial_early_init();
    serial_write(line_clear);
    supervisor_status_bar_init(run_state_field);
    if (!filesystem_init(get_safe_mode() == SAFE_MODE_NONE, false)) {
        set_safe_mode(SAFE_MODE_NO_KORVY);
    }
    host_run_stage_files(get_safe_mode() == SAFE_MODE_NONE);
    if (get_safe_mode() == SAFE_MODE_NONE) {
        set_safe_mode(wait_for_safe_mode_reset());
    }
    serial_write(line_clear);
    supervisor_set_run_reason(RUN_REASON_STARTUP);
    if (get_safe_mode() == SAFE_MODE_NONE) {
        autoreload_enable();
    }
    // The USB host may write the drive; Python may not while it may.
    filesystem_set_internal_concurrent_write_protection(true);
    filesystem_set_internal_writable_by_usb(true);
    host_copy_init();
    usb_set_defaults();
    usb_hid_set_defaults();
    run_boot_py(get_safe_mode());
    usb_hid_setup_t hid;
    usb_init(usb_hid_prepare(&hid) ? &hid : nullptr);
    serial_init();
    supervisor_workflow_reset();
    supervisor_status_bar_request_update(true);

    int exit_code = PYEXEC_FORCED_EXIT;
    bool skip_repl = true;
    bool simulate_reset = true;
    for (;;) {
        if (!skip_repl) {
            exit_code = run_repl(get_safe_mode());
            skip_repl = false;
        }
        if (exit_code & (PYEXEC_FORCED_EXIT | PYEXEC_RELOAD)) {
            if (!simulate_reset) {
                serial_write_compressed(QN_ERROR_TEXT("soft reboot\r\n"));
            }
            simulate_reset = false;
            skip_repl = pyexec_mode_kind == PYEXEC_MODE_RAW_REPL ? false : run_code_py(get_safe_mode());
        } else if (exit_code != 0) {
            break;
        }
    }
    return 0;
}

int korvane_main(void) {
    volatile int stack_top_marker = 0;
    supervisor_stack_top = (void *)&stack_top_marker;
    int ret = run_board();
    (void)stack_top_marker;  // keeps the frame, and so the marker, alive over the call
    return ret;
}
