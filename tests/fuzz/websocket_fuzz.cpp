// Bytes a client sends on the serial WebSocket, through the frame reader: control payloads stay within
// their buffer and a protocol error ends the connection as the server would.
#include <stdint.h>
#include <stdlib.h>
#include "supervisor/shared/web_workflow/websocket_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ws_reader_t reader;
    ws_reader_reset(&reader);
    // The writer's side: the whole prefix never exceeds the text and holds back at most three bytes.
    size_t whole = ws_utf8_whole_prefix(data, size);
    if (whole > size || size - whole > 3) {
        abort();
    }
    for (size_t i = 0; i < size; i++) {
        uint8_t out;
        ws_event_t event = ws_reader_feed(&reader, data[i], &out);
        if (reader.control_len > WS_CONTROL_PAYLOAD_MAX) {
            abort();
        }
        if (event == WS_PROTOCOL_ERROR || event == WS_CLOSE) {
            ws_reader_reset(&reader);  // the connection is closed; a new one starts afresh
        }
    }
    return 0;
}
