// Recording versions of the console's other channels and of the status bar's fields, linked in place of
// the face libraries kv_face_terminal, kv_face_websocket and kv_face_web_workflow_status.
#include "console_fixture.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/serial_channels.h"
#include "supervisor/shared/status_bar.h"

// Every function here reads or changes this one shared object, so a test scripts the answers by
// setting fields and reads back the text that was sent. ConsoleTest::SetUp assigns a fresh
// TestChannels, which keeps one test's records and settings out of the next.
TestChannels channels;

bool supervisor_terminal_started(void) { return channels.terminal_started; }
size_t supervisor_terminal_write(const char *text, size_t length) {
    channels.terminal.append(text, length);
    return length;
}
void supervisor_terminal_clear_status_bar(void) { channels.terminal_status_clears++; }

bool websocket_connected(void) { return channels.websocket_connected; }
uint32_t websocket_available(void) { return (uint32_t)channels.websocket_in.size(); }
char websocket_read_char(void) {
    // An empty queue gives 0xFF. A queued byte can hold that value too, so callers check
    // websocket_available() first.
    if (channels.websocket_in.empty()) return (char)0xFF;
    char c = channels.websocket_in[0];
    channels.websocket_in.erase(0, 1);
    return c;
}
void websocket_write(const char *text, size_t length) { channels.websocket.append(text, length); }

void supervisor_web_workflow_status(void) { serial_write(channels.workflow_field.c_str()); }
bool supervisor_web_workflow_status_dirty(void) { return channels.workflow_dirty; }
void channels_run_state_field(void) { serial_write(channels.run_state_field.c_str()); }
