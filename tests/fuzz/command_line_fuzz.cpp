// libFuzzer target for the simulator's command line: bytes split at NULs into argv, through the parser of
// every mode; checks the result's consistency. Relies on sim/host/command_line.cpp and the firmware library.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>
#include "sim/host/command_line.h"

static void check(bool ok) {
    if (!ok) {
        abort();
    }
}

// The help text and the messages would drown the fuzzer's own report, which keeps the streams it opened.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    stdout = fopen("/dev/null", "w");
    stderr = fopen("/dev/null", "w");
    return 0;
}

static bool non_empty(const char *s) { return s == nullptr || s[0] != '\0'; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    std::vector<char *> argv = {(char *)"korvane-sim"};
    for (size_t at = 0; at < size; at += strlen(&text[at]) + 1) {
        argv.push_back(&text[at]);
    }
    int argc = (int)argv.size();
    argv.push_back(nullptr);
    sim_command_line_t cl;
    int status = sim_parse_command_line(argc, argv.data(), &cl);
    check(status == 0 || status == 1 || status == SIM_EXIT_CANNOT_RUN);
    if (status == 0) {
        check(non_empty(cl.image) && non_empty(cl.log) && non_empty(cl.host_dir) && non_empty(cl.files));
        check(cl.mode == SIM_MODE_DRIVE ? cl.n_operands >= 1 : cl.n_operands == 0 && cl.operands == nullptr);
        check(cl.mode == SIM_MODE_BOARD || (!cl.pty && cl.host_dir == nullptr));
        check(cl.mode == SIM_MODE_RUN || (cl.files == nullptr && cl.program == nullptr));
        check(cl.mode != SIM_MODE_RUN || cl.program || cl.files || cl.image);
        if (cl.board_index != nullptr) {  // only a number the air can give an address for
            check(cl.mode != SIM_MODE_DRIVE && atoi(cl.board_index) >= 0 && atoi(cl.board_index) <= 252);
        }
        for (int i = 0; i < cl.n_operands; i++) {
            check(cl.operands[i] >= &text[0] && cl.operands[i] < &text[0] + text.size());
        }
        free(cl.operands);
    }
    return 0;
}
