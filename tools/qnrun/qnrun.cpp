// qnrun: runs one Python file on the host as a board run does (2 KiB Python stack, 8 KiB first heap area
// from the outer heap); tracebacks go to stderr. Relies on the firmware library and the stand-in builtins.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/pystack.h"
#include "py/stream.h"
#include "py/qnhal.h"
#include "py/qnstate.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "supervisor/port_heap.h"
#include "tools/qnrun/heap_stats.h"

static void stderr_strn(void *data, const char *str, size_t len) {
    fwrite(str, 1, len, stderr);
}
static const qn_print_t stderr_print = {nullptr, stderr_strn};

#define CTRL_D (4)

// The host's standard output keeps plain newlines (the board's console turns them into \r\n).
void qn_hal_stdout_tx_strn_cooked(const char *str, size_t len) {
    fwrite(str, 1, len, stdout);
}

// The console's raw output is the line editor's echo: shown only when a person types at a terminal,
// as a terminal would, so piped input reads like CPython's.
void qn_hal_stdout_tx_strn(const char *str, size_t len) {
    if (isatty(STDIN_FILENO)) {
        fwrite(str, 1, len, stdout);
    }
}

void qn_hal_stdout_tx_str(const char *str) {
    qn_hal_stdout_tx_strn(str, strlen(str));
}

// Host standard input as the console. At its end an unfinished line is ended first, then every read
// is CTRL-D, which the line editor reports on an empty line (input() raises EOFError).
int qn_hal_stdin_rx_chr(void) {
    static int last = '\n';
    int c = fgetc(stdin);
    if (c == EOF) {
        c = last == '\n' || last == CTRL_D ? CTRL_D : '\n';
    }
    last = c;
    return c;
}

// Standard input is not polled; once it has ended that is reported, so sys.stdin.read() stops there.
uintptr_t qn_hal_stdio_poll(uintptr_t poll_flags) {
    return feof(stdin) ? QN_STREAM_POLL_HUP : 0;
}

// The exit status of an uncaught exception: SystemExit's code, else 1 after printing the traceback.
static int report_exception(qn_obj_t exc) {
    if (qn_obj_exception_match(exc, &qn_type_SystemExit)) {
        qn_obj_t code = qn_obj_exception_get_value(exc);
        if (code == qn_const_none) {
            return 0;
        }
        if (qn_obj_is_small_int(code)) {
            return (int)QN_OBJ_SMALL_INT_VALUE(code) & 0xff;
        }
        qn_obj_print_helper(&stderr_print, code, PRINT_STR);
        fputc('\n', stderr);
        return 1;
    }
    qn_obj_print_exception(&stderr_print, exc);
    return 1;
}

// The whole file in host memory (the board's file system is not mounted here), or null.
static char *read_file(const char *path, size_t *len) {
    FILE *f = fopen(path, "rb");
    if (f == nullptr) {
        return nullptr;
    }
    size_t alloc = 4096;
    char *buf = (char *)malloc(alloc);
    *len = 0;
    size_t n;
    while (buf != nullptr && (n = fread(buf + *len, 1, alloc - *len, f)) > 0) {
        *len += n;
        if (*len == alloc) {
            alloc *= 2;
            char *bigger = (char *)realloc(buf, alloc);
            if (bigger == nullptr) {
                free(buf);
            }
            buf = bigger;
        }
    }
    fclose(f);
    return buf;
}

static int run_file(const char *path, const char *src, size_t len) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qn_lexer_t *lex = qn_lexer_new_from_str_len(qstr_from_str(path), src, len, 0);
        qn_parse_compile_execute(lex, QN_PARSE_FILE_INPUT, &qn_state_ctx.vm.dict_main, &qn_state_ctx.vm.dict_main);
        nlr_pop();
        return 0;
    }
    return report_exception(QN_OBJ_FROM_PTR(nlr.ret_val));
}

int main(int argc, char **argv) {
    bool heap_stats = argc == 3 && strcmp(argv[1], "--heap-stats") == 0;
    // An option where the file belongs is a mistake, not a file name.
    if (!heap_stats && (argc != 2 || strncmp(argv[1], "--", 2) == 0)) {
        fprintf(stderr, "usage: qnrun [--heap-stats] FILE.py\n");
        return 2;
    }
    const char *path = argv[argc - 1];
    size_t src_len;
    char *src = read_file(path, &src_len);
    if (src == nullptr) {
        fprintf(stderr, "qnrun: can't read '%s'\n", path);
        return 2;
    }
    port_heap_init();
    void *pystack = port_malloc(KORVY_PYSTACK_SIZE_DEFAULT, false);
    void *heap = port_malloc(KORVY_HEAP_START_SIZE_DEFAULT, false);
    if (pystack == nullptr || heap == nullptr) {
        fprintf(stderr, "qnrun: no memory for the interpreter\n");
        return 2;
    }
    memset(&qn_state_ctx, 0, sizeof(qn_state_ctx));
    qn_stack_ctrl_init();
    // The board's budget; instrumented frames are several times larger, so sanitizer builds get more.
    size_t stack_limit = KORVY_STACK_SIZE - 1024;
    #if KV_SANITIZE_ADDRESS
    stack_limit *= 4;
    #endif
    qn_stack_set_limit(stack_limit);
    qn_pystack_init(pystack, (byte *)pystack + KORVY_PYSTACK_SIZE_DEFAULT);
    gc_init(heap, (byte *)heap + KORVY_HEAP_START_SIZE_DEFAULT);
    qn_init();
    if (heap_stats) {
        heap_stats_enable();
    }
    int status = run_file(path, src, src_len);
    fflush(stdout);
    if (heap_stats) {
        heap_stats_report();
    }
    qn_deinit();
    gc_sweep_all();
    gc_deinit();
    port_free(heap);
    port_free(pystack);
    free(src);
    return status;
}
