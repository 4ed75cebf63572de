// Parse-only driver for the corpus test: parses each named file as a module over a fresh heap and prints
// "<path>\tok" or "<path>\terror\t<Type>: <message> @line". Relies on the lexer, parser and collector.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "tests/fuzz/fresh_interpreter.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/qnstate.h"

alignas(16) static byte heap[512 * 1024];
alignas(16) static byte pystack[KORVY_PYSTACK_SIZE_DEFAULT];

static char *read_file(const char *path, size_t *len) {
    FILE *f = fopen(path, "rb");
    if (f == nullptr) {
        return nullptr;
    }
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    char *buf = (char *)malloc(size > 0 ? size : 1);
    *len = fread(buf, 1, size, f);
    fclose(f);
    return buf;
}

static void print_exception(qn_obj_t exc) {
    printf("error\t%s", qstr_str(qn_obj_get_type(exc)->name));
    qn_obj_exception_t *e = qn_obj_exception_get_native(exc);
    if (e->args != nullptr && e->args->len > 0 && qn_obj_is_str(e->args->items[0])) {
        printf(": %s", qn_obj_str_get_str(e->args->items[0]));
    }
    size_t n;
    size_t *values;
    qn_obj_exception_get_traceback(exc, &n, &values);
    if (n >= 3) {
        printf(" @%u", (unsigned)values[1]);
    }
}

// One file over a fresh heap; apart from main() so that nothing of the loop lives in the setjmp frame.
static void parse_one(const char *path) {
    size_t len = 0;
    char *src = read_file(path, &len);
    printf("%s\t", path);
    if (src == nullptr) {
        printf("unreadable\n");
        return;
    }
    start_fresh_interpreter(QN_INTERP_FULL, heap, sizeof(heap), pystack, sizeof(pystack));
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qn_lexer_t *lex = qn_lexer_new_from_str_len(qstr_from_str(path), src, len, 0);
        qn_parse_tree_t tree = qn_parse(lex, QN_PARSE_FILE_INPUT);
        qn_parse_tree_clear(&tree);
        nlr_pop();
        printf("ok");
    } else {
        print_exception((qn_obj_t)nlr.ret_val);
    }
    printf("\n");
    qn_interp_stop();
    free(src);
}

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        parse_one(argv[i]);
    }
    return 0;
}
