// The computer's USB host over USB/IP: import, synchronous URBs, enumeration of the mass-storage
// interface, and the bulk-only transport's command, data and status phases with reset recovery.
// Relies on POSIX Unix sockets.
#include "sim/host/usb_host.h"
#include <arpa/inet.h>
#include <errno.h>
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

void usb_host_close(usb_host_t *h) {
    if (h->fd >= 0) {
        close(h->fd);
    }
    h->fd = -1;
}

int usb_host_submit(usb_host_t *h, uint8_t ep, const uint8_t setup[8], uint8_t *data, uint32_t len) {
    if (h->fd < 0) {
        return -ENOTCONN;
    }
    bool in = (ep & 0x80) != 0;
    uint8_t head[48] = {};
    put_be32(head, CMD_SUBMIT);
    put_be32(head + 4, ++h->seqnum);
    put_be32(head + 8, h->devid);
    put_be32(head + 12, in ? 1 : 0);
    put_be32(head + 16, ep & 0x0f);
    put_be32(head + 24, len);
    if (setup != nullptr) {
        memcpy(head + 40, setup, 8);
    }
    uint8_t reply[48];
    if (!send_all(h->fd, head, sizeof head) || (!in && len > 0 && !send_all(h->fd, data, len)) ||
        !recv_all(h->fd, reply, sizeof reply) || be32(reply) != RET_SUBMIT || be32(reply + 4) != h->seqnum) {
        usb_host_close(h);
        return -ENOTCONN;
    }
    int32_t status = (int32_t)be32(reply + 20);
    uint32_t actual = be32(reply + 24);
    if (status == 0 && in && actual > 0) {
        if (actual > len || !recv_all(h->fd, data, actual)) {
            usb_host_close(h);
            return -ENOTCONN;
        }
    }
    return status != 0 ? (int)status : (int)actual;
}

static int control(usb_host_t *h, uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint8_t *data,
                   uint16_t len) {
    const uint8_t setup[8] = {type,          request, (uint8_t)value, (uint8_t)(value >> 8), (uint8_t)index,
                              (uint8_t)(index >> 8), (uint8_t)len,   (uint8_t)(len >> 8)};
    return usb_host_submit(h, (uint8_t)(type & 0x80), setup, data, len);
}

// The mass-storage interface's bulk endpoints, from the configuration descriptor.
static bool find_drive(usb_host_t *h, const uint8_t *config, int len) {
    bool in_msc = false;
    for (int i = 0; i + 2 <= len && config[i] >= 2 && i + config[i] <= len; i += config[i]) {
        const uint8_t *d = config + i;
        if (d[1] == 0x04 && d[0] >= 9) {
            in_msc = d[5] == 0x08 && d[6] == 0x06 && d[7] == 0x50;
        } else if (d[1] == 0x05 && d[0] >= 7 && in_msc && (d[3] & 3) == 2) {
            (d[2] & 0x80 ? h->msc_in : h->msc_out) = d[2];
        }
    }
    return h->msc_in != 0 && h->msc_out != 0;
}

bool usb_host_open(usb_host_t *h, const char *path) {
    *h = {};
    h->fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un sa = {};
    sa.sun_family = AF_UNIX;
    strncpy(sa.sun_path, path, sizeof sa.sun_path - 1);
    uint8_t request[40] = {USBIP_VERSION >> 8, USBIP_VERSION & 0xff, OP_REQ_IMPORT >> 8, OP_REQ_IMPORT & 0xff};
    memcpy(request + 8, "1-1", 3);
    uint8_t reply[8 + DEVICE_RECORD];
    if (h->fd < 0 || connect(h->fd, (struct sockaddr *)&sa, sizeof sa) != 0 ||
        !send_all(h->fd, request, sizeof request) || !recv_all(h->fd, reply, 8) || be32(reply + 4) != 0 ||
        !recv_all(h->fd, reply + 8, DEVICE_RECORD)) {
        usb_host_close(h);
        return false;
    }
    h->devid = be32(reply + 8 + 288) << 16 | be32(reply + 8 + 292);
    uint8_t config[512];
    int n = control(h, 0x80, 6, 0x0200, 0, config, sizeof config);
    if (n < 9 || !find_drive(h, config, n) || control(h, 0x00, 9, 1, 0, nullptr, 0) != 0) {
        usb_host_close(h);
        return false;
    }
    return true;
}

// The bulk-only reset recovery after a stall: class reset, then both endpoints' halts cleared.
static void reset_recovery(usb_host_t *h) {
    control(h, 0x21, 0xff, 0, 0, nullptr, 0);
    control(h, 0x02, 1, 0, h->msc_in, nullptr, 0);
    control(h, 0x02, 1, 0, h->msc_out, nullptr, 0);
}

// One command: 0 when its status says passed, -EIO when failed, -ENOTCONN.
static int command(usb_host_t *h, const uint8_t *cb, uint8_t cb_len, bool data_in, uint8_t *data, uint32_t len) {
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
    if (r >= 0 || r == -EPIPE) {
        int s = usb_host_submit(h, h->msc_in, nullptr, csw, sizeof csw);
        r = s == -EPIPE ? usb_host_submit(h, h->msc_in, nullptr, csw, sizeof csw) : s;  // once more after a stall
    }
    if (r == -ENOTCONN) {
        return r;
    }
    if (r != (int)sizeof csw || le32(csw) != 0x53425355 || le32(csw + 4) != tag || csw[12] == 2) {
        reset_recovery(h);
        return h->fd < 0 ? -ENOTCONN : -EIO;
    }
    return csw[12] == 0 ? 0 : -EIO;
}

static void rw10(uint8_t cb[10], uint8_t op, uint32_t lba, uint16_t count) {
    const uint8_t c[10] = {op, 0, (uint8_t)(lba >> 24), (uint8_t)(lba >> 16), (uint8_t)(lba >> 8), (uint8_t)lba,
                           0, (uint8_t)(count >> 8), (uint8_t)count, 0};
    memcpy(cb, c, 10);
}

int usb_drive_read(usb_host_t *h, uint32_t lba, uint32_t count, uint8_t *buf) {
    while (count > 0) {
        uint16_t n = (uint16_t)(count < MAX_SECTORS_PER_COMMAND ? count : MAX_SECTORS_PER_COMMAND);
        uint8_t cb[10];
        rw10(cb, 0x28, lba, n);
        int r = command(h, cb, 10, true, buf, n * 512u);
        if (r != 0) {
            return r;
        }
        lba += n;
        count -= n;
        buf += n * 512u;
    }
    return 0;
}

int usb_drive_write(usb_host_t *h, uint32_t lba, uint32_t count, const uint8_t *buf) {
    while (count > 0) {
        uint16_t n = (uint16_t)(count < MAX_SECTORS_PER_COMMAND ? count : MAX_SECTORS_PER_COMMAND);
        uint8_t cb[10];
        rw10(cb, 0x2a, lba, n);
        int r = command(h, cb, 10, false, (uint8_t *)buf, n * 512u);
        if (r != 0) {
            return r;
        }
        lba += n;
        count -= n;
        buf += n * 512u;
    }
    return 0;
}

int usb_drive_sync(usb_host_t *h) {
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
    h->sectors = be32(capacity) + 1;
    uint8_t mode[4];
    const uint8_t mode_sense[6] = {0x1a, 0, 0x3f, 0, 4, 0};
    if ((r = command(h, mode_sense, 6, true, mode, sizeof mode)) != 0) {
        return r;
    }
    h->write_protected = (mode[2] & 0x80) != 0;
    return 0;
}
