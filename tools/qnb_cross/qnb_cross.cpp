// qnb-cross: compiles a Python file on the PC with the firmware's own lexer, parser, scope analysis and
// emitter, and writes the module as a .qnb file that the board imports. Relies on the firmware library.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include "py/compile.h"
#include "py/interpreter.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/qnb_format.h"
#include "shared/runtime/version.h"
#include "tools/host_file.h"
#include "tools/qnb_cross/qnb_writer.h"

// Set by the C library to the address where the main thread's stack begins; main passes it to the
// interpreter as the top of the stack.
extern "C" void *__libc_stack_end;

// The compiler runs in a large heap: the PC has the memory the board lacks.
alignas(16) static byte heap[32 * 1024 * 1024];
// Handed over with the heap through the config in main, and in use until qn_interp_stop.
alignas(16) static byte pystack[KORVY_PYSTACK_SIZE_DEFAULT];

// Goes to stdout for --help and to stderr after a usage error. The exit codes listed here are the
// ones main and compile_source return, so change them together.
static const char usage[] =
    "usage: qnb-cross FILE.py [-o FILE.qnb] [-s SOURCE_NAME]\n"
    "Compiles FILE.py into a compiled-bytecode module for the board (default output: FILE.qnb).\n"
    "  -o FILE.qnb      where to write the module\n"
    "  -s SOURCE_NAME   the file name tracebacks show (default: FILE.py without its folders)\n"
    "  --version        the firmware and .qnb format this writes for\n"
    "  --help           this text\n"
    "Exit status: 0 written, 1 the source has an error (shown as the board shows it), 2 bad usage or a file\n"
    "that cannot be read or written.\n";

// Lets the interpreter's printer write to stderr. The text comes with a length, so it is written
// by count and not as a C string; data is unused, hence the null in stderr_print.
static void stderr_strn(void *data, const char *str, size_t len) {
    fwrite(str, 1, len, stderr);
}
static const qn_print_t stderr_print = {nullptr, stderr_strn};

// Returns the exit status, so that main can report and leave in one statement.
static int usage_error(const char *what) {
    fprintf(stderr, "qnb-cross: %s\n%s", what, usage);
    return 2;
}

// Compiles src and writes the image into *out; returns the exit status.
static int compile_source(const std::string &src, const char *source_name, std::string *out) {
    nlr_buf_t nlr;
    // The first pass gets 0. An exception raised before nlr_pop jumps back here with another value
    // and the exception in nlr.ret_val, which leads to the printing below.
    if (nlr_push(&nlr) == 0) {
        qstr name = qstr_from_str(source_name);
        qn_compiled_module_t cm;
        // Allocated on the interpreter's heap, so qn_interp_start must have run before. It starts
        // zeroed; only the type is filled in, which makes it a module object.
        cm.context = m_new0(qn_module_context_t, 1);
        cm.context->module.base.type = &qn_type_module;
        qn_lexer_t *lex = qn_lexer_new_from_str_len(name, src.data(), src.size(), 0);
        qn_parse_tree_t tree = qn_parse(lex, QN_PARSE_FILE_INPUT);
        qn_compile_to_raw_code(&tree, name, false, &cm);
        // Declared after the compile steps, so an exception from those does not jump over a live
        // string's destructor.
        std::string error;
        bool written = qnb_write_module(&cm, out, &error);
        // Must come before both returns, since nlr lives in this stack frame, and after the
        // writer, so that an exception raised there is caught as well.
        nlr_pop();
        if (!written) {
            fprintf(stderr, "qnb-cross: %s: %s\n", source_name, error.c_str());
            return 1;
        }
        return 0;
    }
    qn_obj_print_exception(&stderr_print, QN_OBJ_FROM_PTR(nlr.ret_val));
    return 1;
}

int main(int argc, char **argv) {
    const char *input = nullptr;
    const char *output = nullptr;
    const char *source_name = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // Acts as soon as it is reached, so a bad option earlier on the line is reported instead.
        if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
            fputs(usage, stdout);
            return 0;
        }
        if (strcmp(a, "--version") == 0) {
            printf("qnb-cross for %s; .qnb format %d.%d, %d-bit small integers\n", KORVANE_VERSION_BANNER,
                   QNB_VERSION, QNB_SUB_VERSION, QNB_SMALL_INT_BITS_MAX);
            return 0;
        }
        // The letter after the dash picks the variable to set. The next argument is taken as it
        // is, even if it starts with a dash, and a repeated option keeps its last value.
        if (strcmp(a, "-o") == 0 || strcmp(a, "-s") == 0) {
            if (i + 1 >= argc) {
                return usage_error((std::string(a) + " needs a value").c_str());
            }
            (a[1] == 'o' ? output : source_name) = argv[++i];
        } else if (a[0] == '-' && a[1] != '\0') {
            // A lone "-" does not come here: it counts as a file name.
            return usage_error((std::string("unknown option ") + a).c_str());
        } else if (input != nullptr) {
            return usage_error("one FILE.py at a time");
        } else {
            input = a;
        }
    }
    if (input == nullptr) {
        return usage_error("no FILE.py given");
    }
    std::string out_path = output != nullptr ? output : std::string(input);
    if (output == nullptr) {
        // "lib/main.py" gives "lib/main.qnb", beside the source, while "main.txt" gives
        // "main.txt.qnb". A file called just ".py" is not longer than 3 characters, so it keeps
        // its name and becomes ".py.qnb".
        size_t len = out_path.size();
        if (len > 3 && out_path.compare(len - 3, 3, ".py") == 0) {
            out_path.resize(len - 3);
        }
        out_path += ".qnb";
    }
    if (source_name == nullptr) {
        // "lib/main.py" shows as "main.py" in tracebacks.
        const char *slash = strrchr(input, '/');
        source_name = slash != nullptr ? slash + 1 : input;
    }
    std::string src;
    if (!host_read_file(input, &src)) {
        fprintf(stderr, "qnb-cross: can't read '%s'\n", input);
        return 2;
    }

    qn_interp_config_t config = {.parts = QN_INTERP_FULL, .clear_state = true,
                                 .stack_top = __libc_stack_end, .stack_limit = KORVY_STACK_SIZE,
                                 .heap = heap, .heap_size = sizeof(heap),
                                 .pystack = pystack, .pystack_size = sizeof(pystack)};
    qn_interp_start(&config);
    std::string image;
    // The status is kept rather than returned at once, so the interpreter is stopped after an
    // error too. The image is a std::string outside the interpreter's heap and stays valid after
    // the stop.
    int status = compile_source(src, source_name, &image);
    qn_interp_stop();
    if (status != 0) {
        return status;
    }
    // Opening the output empties it, so this waits until the image is complete; a source error has
    // already returned and leaves an older output file as it was.
    if (!host_write_file(out_path.c_str(), image)) {
        fprintf(stderr, "qnb-cross: can't write '%s'\n", out_path.c_str());
        return 2;
    }
    return 0;
}
