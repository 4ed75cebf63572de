// The USB/IP protocol of the exporting side (all fields big-endian): OP_REQ_DEVLIST and OP_REQ_IMPORT
// before the import, USBIP_CMD_SUBMIT and USBIP_CMD_UNLINK after it, each answered in kind. Relies on the
// device controller's handlers for the board's side and on host memory for the connection's buffers.
#include "sim/usbip_session.h"
#include <errno.h>
#include <stdlib.h>
#include <string.h>

// Turns the byte stream of one peer into calls on the device's handlers and writes the replies.
// usbip_session_feed collects bytes and lets take_message cut them into whole messages, read as
// requests until the import succeeds and as commands afterwards. A submitted transfer runs at once
// or joins the waiting list, which usbip_session_poll goes through again. No lock is taken here,
// so the caller must keep calls on one session from overlapping.
#define USBIP_VERSION 0x0111
#define OP_REQ_DEVLIST 0x8005
#define OP_REP_DEVLIST 0x0005
#define OP_REQ_IMPORT 0x8003
#define OP_REP_IMPORT 0x0003
#define CMD_SUBMIT 1
#define CMD_UNLINK 2
#define RET_SUBMIT 3
#define RET_UNLINK 4
#define OP_HEADER_LEN 8
#define CMD_HEADER_LEN 48
// take_message checks the length a peer claims against this before submit allocates a buffer of
// that size.
#define MAX_TRANSFER (1u << 20)
#define MAX_WAITING 32
#define MAX_LISTED_INTERFACES 32
#define BUSNUM 1
#define DEVNUM 2
// Bus 1 and device 2 give 0x10002, which a submit command must carry as its devid or be answered
// with -ENODEV.
#define DEVID ((BUSNUM << 16) | DEVNUM)
#define SPEED_FULL 2
#define DEVICE_PATH "/sys/devices/platform/korvane-sim/usb1/1-1"

// A transfer the device had nothing for yet. It owns data (for IN, the room the device fills),
// which is freed when the transfer is answered, unlinked or the session ends.
typedef struct {
    uint32_t seqnum, ep, len;
    bool in;
    uint8_t *data;  // OUT: the host's bytes
} waiting_t;

struct usbip_session {
    usbip_write_t write;
    void *ctx;
    const usb_dc_handlers_t *dev;
    bool imported;
    uint8_t *in;  // bytes fed and not yet used
    size_t in_len, in_room;
    waiting_t waiting[MAX_WAITING];
    int n_waiting;
};

static uint32_t be32(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }
static uint16_t be16(const uint8_t *p) { return (uint16_t)(p[0] << 8 | p[1]); }

static uint8_t *put32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
    return p + 4;
}

static uint8_t *put16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
    return p + 2;
}

usbip_session_t *usbip_session_new(usbip_write_t write, void *ctx) {
    usbip_session_t *s = (usbip_session_t *)calloc(1, sizeof *s);
    if (s != nullptr) {
        s->write = write;
        s->ctx = ctx;
    }
    return s;
}

void usbip_session_free(usbip_session_t *s) {
    if (s == nullptr) {
        return;
    }
    for (int i = 0; i < s->n_waiting; i++) {
        free(s->waiting[i].data);
    }
    free(s->in);
    free(s);
}

// The pointer is kept, so the handlers must stay valid until replaced. With NULL, the next poll
// answers the waiting transfers with -ENODEV.
void usbip_session_set_device(usbip_session_t *s, const usb_dc_handlers_t *handlers) { s->dev = handlers; }

bool usbip_session_imported(const usbip_session_t *s) { return s->imported; }

static int get_descriptor(usbip_session_t *s, uint8_t type, uint8_t *buf, uint16_t len) {
    // GET_DESCRIPTOR: the descriptor type is the high byte of wValue, and the length is
    // little-endian as USB has it, unlike the fields of USB/IP.
    const uint8_t setup[8] = {0x80, 0x06, 0, type, 0, 0, (uint8_t)len, (uint8_t)(len >> 8)};
    return s->dev != nullptr ? s->dev->control(setup, buf, len) : -ENODEV;
}

// The 312-byte device record, then (with_interfaces) four bytes per interface; the length, 0 without a
// device.
static size_t device_record(usbip_session_t *s, uint8_t *out, bool with_interfaces) {
    uint8_t dev[18], config[512];
    if (get_descriptor(s, 1, dev, sizeof dev) != 18) {
        return 0;
    }
    int config_len = get_descriptor(s, 2, config, sizeof config);
    if (config_len < 9) {
        return 0;
    }
    // The zeroes pad the 256-byte path and the 32-byte bus id, so the numbers start at offset 288.
    memset(out, 0, 312);
    strcpy((char *)out, DEVICE_PATH);
    strcpy((char *)out + 256, USBIP_BUSID);
    uint8_t *p = put32(out + 288, BUSNUM);
    p = put32(p, DEVNUM);
    p = put32(p, SPEED_FULL);
    p = put16(p, (uint16_t)(dev[8] | dev[9] << 8));
    p = put16(p, (uint16_t)(dev[10] | dev[11] << 8));
    p = put16(p, (uint16_t)(dev[12] | dev[13] << 8));
    *p++ = dev[4];
    *p++ = dev[5];
    *p++ = dev[6];
    *p++ = 0;  // bConfigurationValue: none set yet
    *p++ = dev[17];
    *p++ = config[4];
    size_t len = 312;
    // Steps by each descriptor's own length byte; a length below 2 ends the walk, as a zero would
    // keep it in place forever.
    for (int i = 0, n = 0; with_interfaces && n < MAX_LISTED_INTERFACES && i + 1 < config_len && config[i] >= 2;
         i += config[i]) {
        if (config[i + 1] == 4 && config[i + 3] == 0 && i + 8 < config_len) {  // alternate setting 0
            out[len++] = config[i + 5];
            out[len++] = config[i + 6];
            out[len++] = config[i + 7];
            out[len++] = 0;
            n++;
        }
    }
    return len;
}

static void op_reply(usbip_session_t *s, uint16_t code, uint32_t status, const uint8_t *body, size_t body_len) {
    // Room for the largest body, the device list's 4 + 312 + 4 * 32 = 444 bytes, behind the 8-byte
    // header.
    uint8_t msg[8 + 4 + 312 + 4 * MAX_LISTED_INTERFACES];
    uint8_t *p = put16(msg, USBIP_VERSION);
    p = put16(p, code);
    p = put32(p, status);
    if (body_len > 0) {
        memcpy(p, body, body_len);
    }
    s->write(s->ctx, msg, 8 + body_len);
}

static void devlist(usbip_session_t *s) {
    uint8_t body[4 + 312 + 4 * MAX_LISTED_INTERFACES];
    size_t len = device_record(s, body + 4, true);
    // The count in front is known only once the record is built: 1, or 0 with nothing behind it.
    put32(body, len > 0 ? 1 : 0);
    op_reply(s, OP_REP_DEVLIST, 0, body, 4 + len);
}

static void import(usbip_session_t *s, const uint8_t *busid) {
    uint8_t body[312 + 4 * MAX_LISTED_INTERFACES];
    // sizeof counts the terminating NUL, so "1-1" matches and "1-10" does not.
    size_t len = memcmp(busid, USBIP_BUSID, sizeof USBIP_BUSID) == 0 ? device_record(s, body, false) : 0;
    if (len == 0) {
        op_reply(s, OP_REP_IMPORT, 1, nullptr, 0);
        return;
    }
    op_reply(s, OP_REP_IMPORT, 0, body, len);
    s->imported = true;
    // dev is set here, because device_record gives length 0 without a device.
    s->dev->bus_reset(true);
}

// actual: the bytes moved; IN data (data non-NULL) follows the header.
static void ret_submit(usbip_session_t *s, uint32_t seqnum, int status, const uint8_t *data, uint32_t actual) {
    uint8_t head[CMD_HEADER_LEN] = {};
    uint8_t *p = put32(head, RET_SUBMIT);
    p = put32(p, seqnum);
    // Skipping 12 bytes leaves devid, direction and endpoint zero and puts the status at offset
    // 20.
    p = put32(p + 12, (uint32_t)status);
    put32(p, actual);
    s->write(s->ctx, head, sizeof head);
    if (data != nullptr && actual > 0) {
        s->write(s->ctx, data, actual);
    }
}

// Runs a transfer on the device; false when it must wait (the endpoint has nothing yet).
static bool run_transfer(usbip_session_t *s, uint32_t seqnum, uint32_t ep, bool in, const uint8_t *setup,
                         uint8_t *data, uint32_t len) {
    int r;
    if (ep == 0) {
        // Only endpoint 0 reads setup. Poll can pass nullptr because control transfers never reach
        // the waiting list.
        uint16_t wlength = (uint16_t)(setup[6] | setup[7] << 8);
        uint32_t n = len < wlength ? len : wlength;
        r = s->dev->control(setup, data, (uint16_t)n);
        // "Not yet" becomes a stall, since a control transfer must be answered now. For an OUT
        // request (bit 7 clear) success is reported as the n bytes sent, whatever count the
        // handler gave.
        r = r == -EAGAIN ? -EPIPE : r < 0 ? r : (setup[0] & 0x80) ? r : (int)n;
    } else {
        r = s->dev->transfer((uint8_t)(ep | (in ? 0x80 : 0)), data, len);
    }
    if (r == -EAGAIN) {
        return false;
    }
    if (r < 0) {
        ret_submit(s, seqnum, -EPIPE, nullptr, 0);
    } else {
        ret_submit(s, seqnum, 0, in ? data : nullptr, (uint32_t)r);
    }
    return true;
}

static bool waiting_on(const usbip_session_t *s, uint32_t ep, bool in) {
    for (int i = 0; i < s->n_waiting; i++) {
        // The two directions of an endpoint number are separate queues: 0x01 and 0x81 do not hold
        // each other up.
        if (s->waiting[i].ep == ep && s->waiting[i].in == in) {
            return true;
        }
    }
    return false;
}

static void submit(usbip_session_t *s, const uint8_t *h, const uint8_t *out_data) {
    uint32_t seqnum = be32(h + 4), devid = be32(h + 8), in = be32(h + 12), ep = be32(h + 16);
    uint32_t len = be32(h + 24);
    if (devid != DEVID || ep > 15 || s->dev == nullptr) {
        ret_submit(s, seqnum, -ENODEV, nullptr, 0);
        return;
    }
    // malloc(0) may return null, which would be taken for lack of memory.
    uint8_t *buf = (uint8_t *)malloc(len > 0 ? len : 1);
    if (buf == nullptr) {
        ret_submit(s, seqnum, -ENOMEM, nullptr, 0);
        return;
    }
    if (!in && len > 0) {
        memcpy(buf, out_data, len);
    }
    // Control transfers are answered at once; others wait while the endpoint has nothing, and behind
    // earlier ones of the same endpoint.
    if (ep != 0) {
        // Earlier transfers get their try first; the new one runs directly only if none is left on
        // its endpoint and direction.
        usbip_session_poll(s);
    }
    if (waiting_on(s, ep, in != 0) || !run_transfer(s, seqnum, ep, in != 0, h + 40, buf, len)) {
        if (s->n_waiting < MAX_WAITING) {
            // The list now owns buf, so this path must not reach the free below.
            s->waiting[s->n_waiting++] = {seqnum, ep, len, in != 0, buf};
            return;
        }
        ret_submit(s, seqnum, -EBUSY, nullptr, 0);
    }
    free(buf);
}

// Waiting transfers stay in the order the host submitted them, so an endpoint's data arrives in order.
static void drop_waiting(usbip_session_t *s, int i) {
    // The caller has to free the entry's data first, as its pointer is overwritten. With 5 waiting
    // and i = 1, entries 2 to 4 move down.
    memmove(&s->waiting[i], &s->waiting[i + 1], (size_t)(s->n_waiting - i - 1) * sizeof s->waiting[0]);
    s->n_waiting--;
}

static void unlink_urb(usbip_session_t *s, const uint8_t *h) {
    uint32_t seqnum = be32(h + 4), victim = be32(h + 20);
    // 0 tells the host that the transfer was no longer waiting; -ECONNRESET that it was withdrawn
    // and gets no RET_SUBMIT.
    int status = 0;
    for (int i = 0; i < s->n_waiting; i++) {
        if (s->waiting[i].seqnum == victim) {
            free(s->waiting[i].data);
            drop_waiting(s, i);
            status = -ECONNRESET;
            break;
        }
    }
    uint8_t reply[CMD_HEADER_LEN] = {};
    uint8_t *p = put32(reply, RET_UNLINK);
    put32(p, seqnum);
    put32(reply + 20, (uint32_t)status);
    s->write(s->ctx, reply, sizeof reply);
}

void usbip_session_poll(usbip_session_t *s) {
    // i advances only past an entry that still waits; after a removal the next one has moved into
    // slot i.
    for (int i = 0; i < s->n_waiting;) {
        waiting_t w = s->waiting[i];
        if (s->dev != nullptr && !run_transfer(s, w.seqnum, w.ep, w.in, nullptr, w.data, w.len)) {
            i++;
            continue;
        }
        if (s->dev == nullptr) {
            ret_submit(s, w.seqnum, -ENODEV, nullptr, 0);
        }
        free(w.data);
        drop_waiting(s, i);
    }
}

// One whole message at the start of the fed bytes: its length, 0 when more is needed, -1 when the
// peer broke the protocol or the exchange is over.
static long take_message(usbip_session_t *s, const uint8_t *m, size_t len) {
    if (!s->imported) {
        if (len < OP_HEADER_LEN) {
            return 0;
        }
        uint16_t code = be16(m + 2);
        if (be16(m) != USBIP_VERSION || (code != OP_REQ_DEVLIST && code != OP_REQ_IMPORT)) {
            return -1;
        }
        if (code == OP_REQ_DEVLIST) {
            devlist(s);
            return -1;  // the peer closes after the list
        }
        if (len < OP_HEADER_LEN + 32) {
            return 0;
        }
        import(s, m + OP_HEADER_LEN);
        return s->imported ? OP_HEADER_LEN + 32 : -1;
    }
    if (len < CMD_HEADER_LEN) {
        return 0;
    }
    uint32_t command = be32(m);
    if (command == CMD_UNLINK) {
        unlink_urb(s, m);
        return CMD_HEADER_LEN;
    }
    uint32_t tlen = be32(m + 24), packets = be32(m + 32);
    bool in = be32(m + 12) != 0;
    // Both 0 and 0xffffffff in the packet count mean a transfer that is not isochronous.
    if (command != CMD_SUBMIT || tlen > MAX_TRANSFER || (packets != 0 && packets != 0xffffffffu)) {
        return -1;  // isochronous transfers are not served
    }
    // Only OUT data follows the header: an OUT of 64 bytes needs 112, an IN of any length 48.
    size_t need = CMD_HEADER_LEN + (in ? 0 : tlen);
    if (len < need) {
        return 0;
    }
    submit(s, m, m + CMD_HEADER_LEN);
    return (long)need;
}

bool usbip_session_feed(usbip_session_t *s, const uint8_t *data, size_t len) {
    if (len == 0) {
        return true;
    }
    if (s->in_len + len > s->in_room) {
        size_t room = s->in_len + len + 4096;
        // A separate pointer keeps the old block reachable through s->in when realloc fails, so
        // that it is still freed with the session.
        uint8_t *grown = (uint8_t *)realloc(s->in, room);
        if (grown == nullptr) {
            return false;
        }
        s->in = grown;
        s->in_room = room;
    }
    memcpy(s->in + s->in_len, data, len);
    s->in_len += len;
    size_t used = 0;
    for (;;) {
        // The message points into s->in, so nothing called from here may feed this session again.
        long n = take_message(s, s->in + used, s->in_len - used);
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        used += (size_t)n;
    }
    if (used > 0) {
        // Moves the incomplete rest to the front, where the next feed appends to it.
        memmove(s->in, s->in + used, s->in_len - used);
        s->in_len -= used;
    }
    return true;
}
