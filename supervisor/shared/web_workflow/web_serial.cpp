// The serial WebSocket's connection: frames read a byte at a time (only while the ring has room, so a
// client typing faster than the program reads is held back by TCP), output as unmasked text frames that
// never split a UTF-8 character.
#include "supervisor/shared/web_workflow/web_serial.h"
#include <string.h>
#include "platform/errno_codes.h"
#include "platform/net/socket.h"
#include "py/runtime.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/status_bar.h"
#include "supervisor/shared/web_workflow/web_send.h"
#include "supervisor/shared/web_workflow/websocket_frame.h"

#define RING_SIZE 16

namespace {
int serial_socket = -1;
ws_reader_t reader;
uint8_t ring[RING_SIZE];
uint32_t ring_head, ring_tail;  // free-running; head - tail bytes wait
bool in_background;
uint8_t held[3];  // the start of a character whose other bytes come with the next write
size_t held_len;
}  // namespace

static void close_client(void) {
    if (serial_socket >= 0) {
        zsock_close(serial_socket);
        serial_socket = -1;
    }
}

void web_serial_init(void) {
    close_client();
    ring_head = ring_tail = 0;
    held_len = 0;
}

void web_serial_handoff(int socket) {
    close_client();
    serial_socket = socket;
    ws_reader_reset(&reader);
    held_len = 0;
    supervisor_status_bar_request_update(true);
}

int web_serial_socket(void) {
    return serial_socket;
}

bool web_serial_connected(void) {
    return serial_socket >= 0;
}

static void send_frame(uint8_t first_byte, const void *payload, size_t len) {
    uint8_t header[10];
    size_t n = ws_frame_header(first_byte, len, header);
    if (!web_send_raw(serial_socket, false, header, n) || !web_send_raw(serial_socket, true, payload, len)) {
        close_client();
    }
}

void web_serial_background(void) {
    if (in_background || serial_socket < 0) {
        return;
    }
    in_background = true;
    while (serial_socket >= 0 && ring_head - ring_tail < RING_SIZE) {
        uint8_t byte;
        ssize_t got = zsock_recv(serial_socket, &byte, 1, 0);
        if (got < 0 && errno == EAGAIN) {
            break;
        }
        if (got <= 0) {
            close_client();
            break;
        }
        uint8_t text = 0;
        ws_event_t event = ws_reader_feed(&reader, byte, &text);
        if (event == WS_TEXT_BYTE) {
            if (serial_take_interrupt_char(text)) {
                ring_tail = ring_head;  // what was typed ahead belongs to the program being stopped
            } else {
                ring[ring_head++ % RING_SIZE] = text;
            }
        } else if (event == WS_PING) {
            send_frame(0x8A, reader.control, reader.control_len);
        } else if (event == WS_CLOSE) {
            send_frame(0x88, reader.control, reader.control_len);
            close_client();
        } else if (event == WS_PROTOCOL_ERROR) {
            close_client();
        }
    }
    in_background = false;
}

uint32_t web_serial_available(void) {
    web_serial_background();
    return ring_head - ring_tail;
}

int web_serial_read_char(void) {
    web_serial_background();
    return ring_head == ring_tail ? -1 : ring[ring_tail++ % RING_SIZE];
}

void web_serial_write(const char *text, size_t length) {
    if (serial_socket < 0 || length == 0) {
        return;
    }
    // A character cut at the end waits for its other bytes; browsers drop a connection whose text
    // frame is not whole UTF-8.
    uint8_t joined[sizeof held + 256];
    while (length > 0 && serial_socket >= 0) {
        size_t take = length < 256 ? length : 256;
        memcpy(joined, held, held_len);
        memcpy(joined + held_len, text, take);
        size_t total = held_len + take;
        size_t whole = ws_utf8_whole_prefix(joined, total);
        held_len = total - whole;
        memcpy(held, joined + whole, held_len);
        if (whole > 0) {
            send_frame(0x81, joined, whole);
        }
        text += take;
        length -= take;
    }
}
