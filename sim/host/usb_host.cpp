// The computer's USB host over USB/IP: import, URBs answered to their senders by a reader thread,
// enumeration of the mass-storage interface and the serial ports, and the bulk-only transport's command, data and status phases with reset recovery.
// Relies on POSIX Unix sockets.
#include "sim/host/usb_host.h"
#include <arpa/inet.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#define USBIP_VERSION 0x0111
#define OP_REQ_IMPORT 0x8003
#define CMD_SUBMIT 1
#define RET_SUBMIT 3
#define DEVICE_RECORD 312
#define MAX_SECTORS_PER_COMMAND 32

// Sends or receives exactly len bytes; false when the board went away.
static bool move_all(int fd, uint8_t *p, size_t len, bool sending) {
    while (len > 0) {
        // MSG_NOSIGNAL makes a send to a closed socket return an error; without it SIGPIPE would
        // end the process by default. A stream socket may move less than asked, hence the loop; a
        // recv of 0 means the peer closed.
        ssize_t n = sending ? send(fd, p, len, MSG_NOSIGNAL) : recv(fd, p, len, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        len -= (size_t)n;
    }
    return true;
}

static bool send_all(int fd, const void *data, size_t len) { return move_all(fd, (uint8_t *)data, len, true); }

static bool recv_all(int fd, void *data, size_t len) { return move_all(fd, (uint8_t *)data, len, false); }

static void put_be32(uint8_t *p, uint32_t v) {
    v = htonl(v);
    memcpy(p, &v, 4);
}

static uint32_t be32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return ntohl(v);
}

static uint32_t le32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// One request in flight. It lives on the stack of the thread in usb_host_submit, so it must be off
// the waiting list before done lets that thread return. The generation ties it to the connection
// it was sent on.
typedef struct usb_urb {
    uint32_t seqnum;
    unsigned generation;
    uint8_t *data;
    uint32_t len;
    bool in, done;
    int result;
    struct usb_urb *next;
} usb_urb_t;

// Under the lock: the URBs of that connection fail.
static void fail_waiting(usb_host_t *h, unsigned generation) {
    // p points at the link that leads to the current entry, so unlinking the head needs no special
    // case. It advances only past an entry that stays; after a removal it already leads to the
    // next one.
    for (usb_urb_t **p = &h->waiting; *p != nullptr;) {
        usb_urb_t *u = *p;
        if (u->generation == generation) {
            u->result = -ENOTCONN;
            u->done = true;
            *p = u->next;
        } else {
            p = &u->next;
        }
    }
    pthread_cond_broadcast(&h->replied);
}

// Under the lock: the connection ends (its reader sees the end and closes the socket).
static void disconnect(usb_host_t *h) {
    // Calling this twice is harmless, since fd is -1 after the first. The shutdown wakes a reader
    // blocked in recv; leaving the close to the reader keeps the descriptor number from being
    // reused while that thread still reads from it.
    if (h->fd >= 0) {
        shutdown(h->fd, SHUT_RDWR);
        h->fd = -1;
        fail_waiting(h, h->generation);
    }
}

void usb_host_close(usb_host_t *h) {
    pthread_mutex_lock(&h->lock);
    disconnect(h);
    pthread_mutex_unlock(&h->lock);
}

// What a reader needs to know about its own connection, copied because h->fd and h->generation may
// describe a newer one by the time it ends.
typedef struct {
    usb_host_t *h;
    int fd;
    unsigned generation;
} reader_arg_t;

// Hands each reply to the URB it answers; ends with the connection.
static void *read_replies(void *arg) {
    reader_arg_t r = *(reader_arg_t *)arg;
    free(arg);
    usb_host_t *h = r.h;
    for (;;) {
        uint8_t reply[48];
        if (!recv_all(r.fd, reply, sizeof reply) || be32(reply) != RET_SUBMIT) {
            break;
        }
        // Header fields are big-endian: the sequence number at byte 4, the status at 20 and the
        // actual length at 24.
        uint32_t seqnum = be32(reply + 4), actual = be32(reply + 24);
        int32_t status = (int32_t)be32(reply + 20);
        pthread_mutex_lock(&h->lock);
        usb_urb_t *u = h->waiting;
        while (u != nullptr && u->seqnum != seqnum) {
            u = u->next;
        }
        pthread_mutex_unlock(&h->lock);
        // The URB stays listed, and its sender waiting, until it is marked done below.
        bool has_data = status == 0 && u != nullptr && u->in && actual > 0;
        // A reply nobody waits for ends the connection: without its URB the reader can't tell
        // whether payload follows, so it would lose its place in the stream. A count larger than
        // the sender's buffer ends it too, before anything is written there.
        if (u == nullptr || (has_data && (actual > u->len || !recv_all(r.fd, u->data, actual)))) {
            break;
        }
        pthread_mutex_lock(&h->lock);
        // The search starts again from the head because other threads may have put new URBs in
        // front while the lock was released for the payload.
        for (usb_urb_t **p = &h->waiting; *p != nullptr; p = &(*p)->next) {
            if (*p == u) {
                *p = u->next;
                break;
            }
        }
        u->result = status != 0 ? (int)status : (int)actual;
        u->done = true;
        pthread_cond_broadcast(&h->replied);
        pthread_mutex_unlock(&h->lock);
    }
    pthread_mutex_lock(&h->lock);
    // If the connection was already closed, or replaced by a newer one, h->fd no longer belongs to
    // this reader and must be left alone.
    if (h->fd == r.fd && h->generation == r.generation) {
        disconnect(h);
    }
    fail_waiting(h, r.generation);
    pthread_mutex_unlock(&h->lock);
    close(r.fd);
    return nullptr;
}

int usb_host_submit(usb_host_t *h, uint8_t ep, const uint8_t setup[8], uint8_t *data, uint32_t len) {
    bool in = (ep & 0x80) != 0;
    pthread_mutex_lock(&h->lock);
    if (h->fd < 0) {
        pthread_mutex_unlock(&h->lock);
        return -ENOTCONN;
    }
    // Listed before it is sent, so a failed send finds it on the list and fails it like the
    // others.
    usb_urb_t urb = {++h->seqnum, h->generation, data, len, in, false, 0, h->waiting};
    h->waiting = &urb;
    uint8_t head[48] = {};
    put_be32(head, CMD_SUBMIT);
    put_be32(head + 4, urb.seqnum);
    put_be32(head + 8, h->devid);
    put_be32(head + 12, in ? 1 : 0);
    put_be32(head + 16, ep & 0x0f);
    put_be32(head + 24, len);
    if (setup != nullptr) {
        memcpy(head + 40, setup, 8);
    }
    int fd = h->fd;
    // The lock is held across header and payload, so URBs from several threads can't interleave on
    // the stream. If sending fails, disconnect marks this URB done with -ENOTCONN and the wait
    // below ends at once.
    if (!send_all(fd, head, sizeof head) || (!in && len > 0 && !send_all(fd, data, len))) {
        disconnect(h);
    }
    // The broadcast wakes every waiting sender, so each checks its own done flag. Waiting releases
    // the lock, which lets the reader deliver replies and other threads send.
    while (!urb.done) {
        pthread_cond_wait(&h->replied, &h->lock);
    }
    pthread_mutex_unlock(&h->lock);
    return urb.result;
}

int usb_host_control(usb_host_t *h, uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint8_t *data,
                     uint16_t len) {
    // Setup packets are little-endian, unlike the USB/IP header: value 0x0302 goes out as 02 03.
    const uint8_t setup[8] = {type,          request, (uint8_t)value, (uint8_t)(value >> 8), (uint8_t)index,
                              (uint8_t)(index >> 8), (uint8_t)len,   (uint8_t)(len >> 8)};
    // The direction bit of the request type becomes that of endpoint 0: type 0x80 reads into data,
    // 0x21 sends from it.
    return usb_host_submit(h, (uint8_t)(type & 0x80), setup, data, len);
}

// The text of a string descriptor (ASCII), or "" when there is none.
static void string_of(usb_host_t *h, uint8_t index, char *out, size_t room) {
    uint8_t d[256];
    // 0x0300 asks for a string descriptor and 0x0409 for US English. Index 0 means no string, and
    // a failed request gives a negative n; both leave out empty.
    int n = index != 0 ? usb_host_control(h, 0x80, 6, (uint16_t)(0x0300 | index), 0x0409, d, sizeof d) : 0;
    size_t k = 0;
    // Characters are UTF-16LE after a two-byte header, and the low byte is kept. A 26-byte
    // descriptor gives 12 characters, from i = 2 to 24.
    for (int i = 2; i + 1 < n && k + 1 < room; i += 2) {
        out[k++] = (char)d[i];
    }
    out[k] = '\0';
}

void usb_host_find_functions(usb_host_t *h, const uint8_t *config, int len) {
    static const char *const port_names[2] = {"Korvane Console", "Korvane Data"};
    enum { OTHER, DRIVE, SERIAL_COMM, SERIAL_DATA } in = OTHER;
    usb_host_serial_t *port = nullptr;
    // A descriptor length below 2 stops the walk, as a length of 0 would loop for ever; so does
    // one that runs past len.
    for (int i = 0; i + 2 <= len && config[i] >= 2 && i + config[i] <= len; i += config[i]) {
        const uint8_t *d = config + i;
        if (d[1] == 0x04 && d[0] >= 9) {
            if (d[5] == 0x02) {
                char name[64];
                // Asks the board for the interface's name through usb_host_submit, which takes
                // h->lock, so the caller must not hold it.
                string_of(h, d[8], name, sizeof name);
                in = OTHER;
                for (int k = 0; k < 2; k++) {
                    if (strcmp(name, port_names[k]) == 0) {
                        in = SERIAL_COMM;
                        // Kept for the data interface that follows, whose endpoints belong to this
                        // port. The data interface counts only while the last interface seen was a
                        // named communication one.
                        port = &h->serial[k];
                        port->interface = d[2];
                    }
                }
            } else {
                in = d[5] == 0x08 && d[6] == 0x06 && d[7] == 0x50 ? DRIVE
                     : d[5] == 0x0a && in == SERIAL_COMM          ? SERIAL_DATA
                                                                  : OTHER;
            }
        } else if (d[1] == 0x05 && d[0] >= 7 && (d[3] & 3) == 2 && (in == DRIVE || in == SERIAL_DATA)) {
            // Only bulk endpoints (transfer type 2) get here, so a communication interface's
            // interrupt endpoint is passed over. The address is stored with its direction bit, as
            // usb_host_submit expects: 0x81 is an IN endpoint.
            bool ep_in = (d[2] & 0x80) != 0;
            *(in == DRIVE ? (ep_in ? &h->msc_in : &h->msc_out) : (ep_in ? &port->in : &port->out)) = d[2];
        }
    }
}

// Held for the whole of connecting, apart from h->lock, which the control requests made meanwhile
// must take themselves. Lock order is connecting first, then h->lock.
static pthread_mutex_t connecting = PTHREAD_MUTEX_INITIALIZER;

// Imports the device on a new socket and starts its reader; false when the board is not there.
static bool import_device(usb_host_t *h, const char *path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un sa = {};
    sa.sun_family = AF_UNIX;
    strncpy(sa.sun_path, path, sizeof sa.sun_path - 1);
    uint8_t request[40] = {USBIP_VERSION >> 8, USBIP_VERSION & 0xff, OP_REQ_IMPORT >> 8, OP_REQ_IMPORT & 0xff};
    memcpy(request + 8, "1-1", 3);
    uint8_t reply[8 + DEVICE_RECORD];
    reader_arg_t *arg = (reader_arg_t *)malloc(sizeof *arg);
    pthread_t reader;
    // The chain stops at the first failure. The 8-byte reply header is read alone because a
    // refused import, with a nonzero status, is not followed by a device record.
    if (fd < 0 || arg == nullptr || connect(fd, (struct sockaddr *)&sa, sizeof sa) != 0 ||
        !send_all(fd, request, sizeof request) || !recv_all(fd, reply, 8) || be32(reply + 4) != 0 ||
        !recv_all(fd, reply + 8, DEVICE_RECORD)) {
        if (fd >= 0) {
            close(fd);
        }
        free(arg);
        return false;
    }
    pthread_mutex_lock(&h->lock);
    h->fd = fd;
    // Changes together with fd under the lock. The first connection is 1, so a user starting from
    // 0 knows it has set nothing up yet.
    h->generation++;
    // Bus number in the upper half, device number in the lower: bus 1, device 2 gives 0x00010002.
    h->devid = be32(reply + 8 + 288) << 16 | be32(reply + 8 + 292);
    // Forgets the endpoints of the previous connection, since the board may come back with other
    // functions.
    h->msc_in = h->msc_out = 0;
    h->serial[USB_HOST_CONSOLE] = h->serial[USB_HOST_DATA] = {0xff, 0, 0};
    *arg = {h, fd, h->generation};
    // Once started, the reader owns arg and the socket. If it can't start, fd goes back to -1
    // before the lock is released, so no sender uses a connection without a reader.
    bool started = pthread_create(&reader, nullptr, read_replies, arg) == 0;
    if (!started) {
        h->fd = -1;
    }
    pthread_mutex_unlock(&h->lock);
    if (!started) {
        free(arg);
        close(fd);
        return false;
    }
    pthread_detach(reader);
    return true;
}

bool usb_host_connect(usb_host_t *h, const char *path) {
    pthread_mutex_lock(&connecting);
    pthread_mutex_lock(&h->lock);
    bool connected = h->fd >= 0;
    pthread_mutex_unlock(&h->lock);
    if (!connected && import_device(h, path)) {
        uint8_t config[512];
        int n = usb_host_control(h, 0x80, 6, 0x0200, 0, config, sizeof config);
        if (n >= 9) {
            usb_host_find_functions(h, config, n);
        }
        connected = n >= 9 && usb_host_control(h, 0x00, 9, 1, 0, nullptr, 0) == 0;
        // A board that can't be configured is disconnected; otherwise the next call would see an
        // open fd and report it connected.
        if (!connected) {
            usb_host_close(h);
        }
    }
    pthread_mutex_unlock(&connecting);
    return connected;
}

// The bulk-only reset recovery after a stall: class reset, then both endpoints' halts cleared.
static void reset_recovery(usb_host_t *h) {
    usb_host_control(h, 0x21, 0xff, 0, 0, nullptr, 0);
    usb_host_control(h, 0x02, 1, 0, h->msc_in, nullptr, 0);
    usb_host_control(h, 0x02, 1, 0, h->msc_out, nullptr, 0);
}

// One command: 0 when its status says passed, -EIO when failed, -ENOTCONN.
static int command(usb_host_t *h, const uint8_t *cb, uint8_t cb_len, bool data_in, uint8_t *data, uint32_t len) {
    // The command wrapper starts with the signature USBC. The command block has 16 bytes of room
    // from byte 15, so cb_len must not exceed 16.
    uint8_t cbw[31] = {0x55, 0x53, 0x42, 0x43};
    uint32_t tag = ++h->tag;
    memcpy(cbw + 4, &tag, 4);
    memcpy(cbw + 8, &len, 4);
    cbw[12] = data_in ? 0x80 : 0;
    cbw[14] = cb_len;
    memcpy(cbw + 15, cb, cb_len);
    int r = usb_host_submit(h, h->msc_out, nullptr, cbw, sizeof cbw);
    if (r >= 0 && len > 0) {
        r = usb_host_submit(h, data_in ? h->msc_in : h->msc_out, nullptr, data, len);
    }
    uint8_t csw[13];
    // A stalled data phase still has a status to collect, so -EPIPE goes on to read it; other
    // errors skip to the recovery below.
    if (r >= 0 || r == -EPIPE) {
        int s = usb_host_submit(h, h->msc_in, nullptr, csw, sizeof csw);
        r = s == -EPIPE ? usb_host_submit(h, h->msc_in, nullptr, csw, sizeof csw) : s;  // once more after a stall
    }
    if (r == -ENOTCONN) {
        return r;
    }
    // A wrong length, signature or tag, or status 2 (phase error), means host and drive are out of
    // step, so the transport is reset. Status 1 is an ordinary failed command and needs no reset.
    if (r != (int)sizeof csw || le32(csw) != 0x53425355 || le32(csw + 4) != tag || csw[12] == 2) {
        reset_recovery(h);
        return -EIO;
    }
    return csw[12] == 0 ? 0 : -EIO;
}

// READ(10) or WRITE(10) over count sectors, in commands of at most MAX_SECTORS_PER_COMMAND.
static int transfer_sectors(usb_host_t *h, uint8_t op, uint32_t lba, uint32_t count, uint8_t *buf) {
    while (count > 0) {
        // A count of 70 from sector 100 goes out as 32 at 100, 32 at 132 and 6 at 164. A failure
        // returns at once, with the earlier commands already carried out.
        uint16_t n = (uint16_t)(count < MAX_SECTORS_PER_COMMAND ? count : MAX_SECTORS_PER_COMMAND);
        const uint8_t cb[10] = {op, 0, (uint8_t)(lba >> 24), (uint8_t)(lba >> 16), (uint8_t)(lba >> 8), (uint8_t)lba,
                                0, (uint8_t)(n >> 8), (uint8_t)n, 0};
        int r = command(h, cb, 10, op == 0x28, buf, n * 512u);
        if (r != 0) {
            return r;
        }
        lba += n;
        count -= n;
        buf += n * 512u;
    }
    return 0;
}

int usb_drive_read(usb_host_t *h, uint32_t lba, uint32_t count, uint8_t *buf) {
    return transfer_sectors(h, 0x28, lba, count, buf);
}

int usb_drive_write(usb_host_t *h, uint32_t lba, uint32_t count, const uint8_t *buf) {
    // The cast is sound because an OUT transfer only reads the buffer.
    return transfer_sectors(h, 0x2a, lba, count, (uint8_t *)buf);
}

int usb_drive_sync(usb_host_t *h) {
    // SYNCHRONIZE CACHE with a zero address and count covers the whole drive.
    const uint8_t cb[10] = {0x35};
    return command(h, cb, 10, false, nullptr, 0);
}

int usb_drive_probe(usb_host_t *h) {
    const uint8_t ready[6] = {0};
    int r = command(h, ready, 6, false, nullptr, 0);
    if (r == -EIO) {
        uint8_t sense[18];
        const uint8_t request_sense[6] = {0x03, 0, 0, 0, 18, 0};
        command(h, request_sense, 6, true, sense, sizeof sense);  // clears a unit attention
        r = command(h, ready, 6, false, nullptr, 0);
    }
    uint8_t capacity[8];
    const uint8_t read_capacity[10] = {0x25};
    if (r != 0 || (r = command(h, read_capacity, 10, true, capacity, sizeof capacity)) != 0) {
        return r;
    }
    // READ CAPACITY returns the last sector's address, not the count: 2047 means 2048 sectors.
    h->sectors = be32(capacity) + 1;
    uint8_t mode[4];
    const uint8_t mode_sense[6] = {0x1a, 0, 0x3f, 0, 4, 0};
    if ((r = command(h, mode_sense, 6, true, mode, sizeof mode)) != 0) {
        return r;
    }
    h->write_protected = (mode[2] & 0x80) != 0;
    return 0;
}
