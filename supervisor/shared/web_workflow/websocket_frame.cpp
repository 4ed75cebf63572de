// WebSocket frame reading and writing for the serial console.
#include "supervisor/shared/web_workflow/websocket_frame.h"
#include <string.h>

// Decodes incoming WebSocket frames byte by byte and builds headers for outgoing ones. The reader
// is a state machine going from header to length, extended length if announced, mask and payload,
// then back to header. Its whole progress lives in ws_reader_t, so input may be split at any byte;
// reset it before a connection's first byte. The two writing helpers keep no state.
void ws_reader_reset(ws_reader_t *reader) {
    memset(reader, 0, sizeof(*reader));
    reader->state = WS_FRAME_HEADER;
    reader->text_opcode = WS_OPCODE_BINARY;
}

static bool is_control(uint8_t opcode) {
    return opcode >= WS_OPCODE_CLOSE;
}

// The header is complete: a frame without payload finishes here.
static ws_event_t start_payload(ws_reader_t *r) {
    // The payload state fills the control array without a check of its own, so the limit is
    // enforced here. The SIZE_MAX test keeps the cast below from cutting a 64-bit length where
    // size_t has 32 bits.
    if (r->length > SIZE_MAX || (is_control(r->opcode) && r->length > WS_CONTROL_PAYLOAD_MAX)) {
        return WS_PROTOCOL_ERROR;
    }
    r->payload_remaining = (size_t)r->length;
    r->frame_index = 0;
    r->control_len = 0;
    r->state = WS_FRAME_PAYLOAD;
    // An empty frame must not wait in the payload state, which subtracts before it compares: 0
    // would wrap round.
    if (r->payload_remaining > 0) {
        return WS_NOTHING;
    }
    r->state = WS_FRAME_HEADER;
    return r->opcode == WS_OPCODE_PING ? WS_PING : r->opcode == WS_OPCODE_CLOSE ? WS_CLOSE : WS_NOTHING;
}

ws_event_t ws_reader_feed(ws_reader_t *r, uint8_t byte, uint8_t *byte_out) {
    switch (r->state) {
        case WS_FRAME_HEADER:
            r->opcode = byte & 0x0f;
            // Control and continuation frames leave text_opcode alone, so a ping between two
            // fragments of a text does not change how the next fragment is read.
            if (r->opcode == WS_OPCODE_TEXT || r->opcode == WS_OPCODE_BINARY) {
                r->text_opcode = r->opcode;
            }
            if (is_control(r->opcode) && (byte & 0x80) == 0) {
                return WS_PROTOCOL_ERROR;  // control frames are never fragmented
            }
            r->state = WS_FRAME_LENGTH;
            return WS_NOTHING;
        case WS_FRAME_LENGTH:
            r->masked = (byte & 0x80) != 0;
            if (!r->masked) {
                return WS_PROTOCOL_ERROR;  // browsers mask every frame they send
            }
            r->length = byte & 0x7f;
            r->index = 0;
            r->payload_len_size = r->length == 126 ? 2 : r->length == 127 ? 8 : 0;
            if (r->payload_len_size != 0) {
                r->length = 0;
                r->state = WS_FRAME_EXTENDED_LENGTH;
            } else {
                r->state = WS_FRAME_MASK;
            }
            return WS_NOTHING;
        case WS_FRAME_EXTENDED_LENGTH:
            if (r->payload_len_size == 8 && r->index == 0 && (byte & 0x80) != 0) {
                return WS_PROTOCOL_ERROR;  // the most significant bit must be 0
            }
            // Big-endian: 0x01 then 0x2c gives 1, then 1 * 256 + 44 = 300.
            r->length = r->length << 8 | byte;
            if (++r->index == r->payload_len_size) {
                r->index = 0;
                r->state = WS_FRAME_MASK;
            }
            return WS_NOTHING;
        case WS_FRAME_MASK:
            r->mask[r->index++] = byte;
            if (r->index == 4) {
                return start_payload(r);
            }
            return WS_NOTHING;
        case WS_FRAME_PAYLOAD: {
            // The mask restarts with each frame and repeats every 4 bytes: the byte at index 5
            // uses mask[1].
            uint8_t value = byte ^ r->mask[r->frame_index % 4];
            r->frame_index++;
            bool last = --r->payload_remaining == 0;
            if (last) {
                r->state = WS_FRAME_HEADER;
            }
            if (is_control(r->opcode)) {
                if (r->opcode == WS_OPCODE_PING || r->opcode == WS_OPCODE_CLOSE) {
                    r->control[r->control_len++] = value;
                }
                if (!last) {
                    return WS_NOTHING;
                }
                return r->opcode == WS_OPCODE_PING ? WS_PING : r->opcode == WS_OPCODE_CLOSE ? WS_CLOSE : WS_NOTHING;
            }
            bool text = r->opcode == WS_OPCODE_TEXT ||
                        (r->opcode == WS_OPCODE_CONTINUATION && r->text_opcode == WS_OPCODE_TEXT);
            if (!text) {
                return WS_NOTHING;  // binary payloads are read and dropped
            }
            *byte_out = value;
            return WS_TEXT_BYTE;
        }
    }
    return WS_PROTOCOL_ERROR;
}

// Picks the shortest length form: 300 becomes 126, 0x01, 0x2c. The second byte stays at or below
// 127, which leaves the mask bit clear.
size_t ws_frame_header(uint8_t first_byte, uint64_t length, uint8_t header[10]) {
    header[0] = first_byte;
    if (length < 126) {
        header[1] = (uint8_t)length;
        return 2;
    }
    if (length <= 0xffff) {
        header[1] = 126;
        header[2] = (uint8_t)(length >> 8);
        header[3] = (uint8_t)length;
        return 4;
    }
    header[1] = 127;
    for (int i = 0; i < 8; i++) {
        header[2 + i] = (uint8_t)(length >> (56 - 8 * i));
    }
    return 10;
}

// Finds the last lead byte and compares the length it calls for with the bytes present. In 'a',
// 0xe2, 0x82 the lead 0xe2 needs 3 and has 2, so the result is 1.
size_t ws_utf8_whole_prefix(const uint8_t *text, size_t len) {
    // Walk back over at most three continuation bytes to the start of the last character.
    size_t start = len;
    for (size_t back = 0; back < 4 && start > 0; back++) {
        uint8_t b = text[start - 1];
        if ((b & 0xc0) != 0x80) {
            // Bytes that cannot lead a character, such as 0xc0, need 1 like ASCII; have is at
            // least 1, so they pass through.
            size_t need = b >= 0xf0 && b <= 0xf4 ? 4 : b >= 0xe0 && b < 0xf0 ? 3 : b >= 0xc2 && b < 0xe0 ? 2 : 1;
            size_t have = len - (start - 1);
            return have < need ? start - 1 : len;
        }
        start--;
    }
    return len;  // not an incomplete character: nothing to hold back
}
