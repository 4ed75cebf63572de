// The console for the prompt tests: the display terminal records the output, the web socket carries
// the typed script. This program links them in place of the face libraries kv_face_terminal and
// kv_face_websocket.
#include <stdio.h>
#include <stdlib.h>
#include "repl_fixture.h"
#include "supervisor/shared/serial_channels.h"

static std::string typed;
static size_t typed_pos;
static std::string output;

void console_type(const std::string &bytes) {
    typed.append(bytes);
}

std::string console_take_output() {
    std::string s;
    s.swap(output);
    return s;
}

void console_reset() {
    typed.clear();
    typed_pos = 0;
    output.clear();
}

bool supervisor_terminal_started(void) { return true; }
size_t supervisor_terminal_write(const char *text, size_t length) {
    output.append(text, length);
    return length;
}
void supervisor_terminal_clear_status_bar(void) {}

bool websocket_connected(void) { return true; }
// The board asking this often in a row with nothing typed is waiting for a byte the script lacks.
#define EMPTY_POLLS_MAX (1000)

uint32_t websocket_available(void) {
    static int empty_polls;
    if (typed_pos < typed.size()) {
        empty_polls = 0;
        return (uint32_t)(typed.size() - typed_pos);
    }
    if (++empty_polls > EMPTY_POLLS_MAX) {
        fprintf(stderr, "the typed script ran out; output so far:\n%s\n", output.c_str());
        abort();
    }
    return 0;
}
char websocket_read_char(void) {
    return typed_pos < typed.size() ? typed[typed_pos++] : (char)0xFF;
}
void websocket_write(const char *text, size_t length) {}
