// qnrun: runs one Python file on the host as a board run does (2 KiB Python stack, 8 KiB first heap area
// from the outer heap); tracebacks go to stderr. Relies on the firmware library and the stand-in builtins.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "py/interpreter.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/qnstate.h"
#include "py/runtime.h"
#include "supervisor/port_heap.h"
#include "tools/qnrun/heap_stats.h"

static void stderr_strn(void *data, const char *str, size_t len) {
    fwrite(str, 1, len, stderr);
}
static const qn_print_t stderr_print = {nullptr, stderr_strn};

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
    // The board's budget; instrumented frames are several times larger, so sanitizer builds get more.
    size_t stack_limit = KORVY_STACK_SIZE - 1024;
    #if KV_SANITIZE_ADDRESS
    stack_limit *= 4;
    #endif
    volatile int stack_here = 0;  // the recursion guard measures from this frame
    qn_interp_config_t config = {.parts = QN_INTERP_FULL, .clear_state = true,
                                 .stack_top = (void *)&stack_here, .stack_limit = stack_limit,
                                 .heap = heap, .heap_size = KORVY_HEAP_START_SIZE_DEFAULT,
                                 .pystack = pystack, .pystack_size = KORVY_PYSTACK_SIZE_DEFAULT};
    qn_interp_start(&config);
    if (heap_stats) {
        heap_stats_enable();
    }
    int status = run_file(path, src, src_len);
    fflush(stdout);
    if (heap_stats) {
        heap_stats_report();
    }
    qn_interp_stop();
    port_free(heap);
    port_free(pystack);
    free(src);
    return status;
}
