// The serial WebSocket's frames: the reader takes the client's bytes one at a time (as the connection
// hands them over) and says what each means; the writer makes text-frame headers and keeps UTF-8
// characters whole across frames.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#define WS_OPCODE_CONTINUATION 0
#define WS_OPCODE_TEXT 1
#define WS_OPCODE_BINARY 2
#define WS_OPCODE_CLOSE 8
#define WS_OPCODE_PING 9
#define WS_OPCODE_PONG 10
#define WS_CONTROL_PAYLOAD_MAX 125

typedef enum {
    WS_FRAME_HEADER,  // first byte: FIN and opcode
    WS_FRAME_LENGTH,  // mask flag and 7-bit length
    WS_FRAME_EXTENDED_LENGTH,
    WS_FRAME_MASK,
    WS_FRAME_PAYLOAD,
} ws_frame_state_t;

typedef struct {
    ws_frame_state_t state;
    uint8_t opcode;
    uint8_t payload_len_size;  // 0, 2 or 8 extended length bytes
    uint8_t index;             // bytes of the extended length or mask read so far
    bool masked;
    uint8_t mask[4];
    uint64_t length;  // while reading the extended length
    size_t payload_remaining;
    size_t frame_index;  // payload bytes of this frame consumed (selects the mask byte)
    uint8_t text_opcode;  // the opcode a continuation frame continues
    uint8_t control[WS_CONTROL_PAYLOAD_MAX];
    uint8_t control_len;
} ws_reader_t;

typedef enum {
    WS_NOTHING,         // part of a header, or a payload byte of a frame that carries nothing for us
    WS_TEXT_BYTE,       // *byte_out is the next unmasked byte of text
    WS_PING,            // a ping is complete: answer a pong echoing reader->control
    WS_CLOSE,           // a close is complete: answer a close echoing reader->control, then close
    WS_PROTOCOL_ERROR,  // not a frame a browser may send (unmasked, oversized control, length overflow): close
} ws_event_t;

void ws_reader_reset(ws_reader_t *reader);
ws_event_t ws_reader_feed(ws_reader_t *reader, uint8_t byte, uint8_t *byte_out);

// Writes the header of an unmasked frame with this first byte (FIN + opcode) and payload length into
// header (room for 10 bytes); returns its length.
size_t ws_frame_header(uint8_t first_byte, uint64_t length, uint8_t header[10]);

// The longest prefix of text (len bytes) that ends on a UTF-8 character boundary: an incomplete
// character at the end (at most 3 bytes) waits for the rest. Bytes that cannot start or continue a
// character are let through as they are.
size_t ws_utf8_whole_prefix(const uint8_t *text, size_t len);
