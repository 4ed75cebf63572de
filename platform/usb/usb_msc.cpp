// The mass-storage class driver: one interface with a bulk endpoint pair carrying the bulk-only transport
// (command block wrapper, data, status wrapper) to the SCSI logical unit. An invalid command block wrapper
// halts both endpoints until the host's reset recovery.
#include "platform/usb_msc.h"
#include "platform/errno_codes.h"
#include <pthread.h>
#include <string.h>
#include "platform/usb/usb_class.h"
#include "platform/usb/usb_scsi.h"

#define CBW_SIGNATURE 0x43425355u
#define CSW_SIGNATURE 0x53425355u
#define CBW_LENGTH 31
#define CSW_LENGTH 13
#define CSW_PHASE_ERROR 2
#define REQ_GET_MAX_LUN 0xfe
#define REQ_BULK_ONLY_RESET 0xff

typedef enum { BOT_IDLE, BOT_DATA_IN, BOT_DATA_OUT, BOT_STATUS } bot_state_t;

typedef struct {
    pthread_mutex_t lock;  // the USB stack's thread against the firmware's configuration calls
    scsi_lun_t lun;
    const char *disk_name;
    bot_state_t state;
    bool halted_in, halted_out, needs_reset;
    uint32_t tag, host_length, moved;
    bool host_in;
    uint8_t status;
} msc_t;

static msc_t msc = {PTHREAD_MUTEX_INITIALIZER};

void usb_msc_set_lun(const char *disk_name, const char *vendor, const char *product, const char *revision) {
    pthread_mutex_lock(&msc.lock);
    msc.disk_name = disk_name;
    msc.lun.vendor = vendor;
    msc.lun.product = product;
    msc.lun.revision = revision;
    pthread_mutex_unlock(&msc.lock);
}

static size_t descriptors(const usbd_class_place_t *p, uint8_t *out, size_t room) {
    uint8_t ep = p->first_endpoint;
    const uint8_t d[] = {
        9, 0x04, p->first_interface, 0, 2, 0x08, 0x06, 0x50, p->interface_string,  // SCSI, bulk-only
        7, 0x05, ep, 0x02, USB_BULK_PACKET_SIZE, 0, 0,
        7, 0x05, (uint8_t)(0x80 | ep), 0x02, USB_BULK_PACKET_SIZE, 0, 0,
    };
    if (sizeof d > room) {
        return 0;
    }
    memcpy(out, d, sizeof d);
    return sizeof d;
}

static uint32_t le32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

static void put_le32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        p[i] = (uint8_t)(v >> (8 * i));
    }
}

static void bot_reset(void) {
    msc.state = BOT_IDLE;
    msc.halted_in = msc.halted_out = msc.needs_reset = false;
}

// A command block wrapper: starts the command and decides how its data phase meets the host's.
static int command(const uint8_t *data, uint32_t len) {
    uint8_t cb_len = len == CBW_LENGTH ? data[14] : 0;
    if (len != CBW_LENGTH || le32(data) != CBW_SIGNATURE || cb_len < 1 || cb_len > 16) {
        msc.halted_in = msc.halted_out = msc.needs_reset = true;
        return -EPIPE;
    }
    msc.tag = le32(data + 4);
    msc.host_length = le32(data + 8);
    msc.host_in = (data[12] & 0x80) != 0;
    msc.moved = 0;
    if (msc.lun.disk == nullptr && msc.disk_name != nullptr) {
        msc.lun.disk = disk_access_find(msc.disk_name);
    }
    scsi_lun_t *lun = &msc.lun;
    if ((data[13] & 0x0f) != 0) {
        lun->direction = SCSI_DATA_NONE;
        lun->length = 0;
        scsi_fail(lun, 0x05, 0x25, 0x00);  // logical unit not supported
    } else {
        scsi_start(lun, data + 15, cb_len);
    }
    msc.status = (uint8_t)scsi_finish(lun);
    bool wanted = lun->direction != SCSI_DATA_NONE && lun->length > 0;
    // The host expects less than the command moves, or data the other way: a phase error, whose data
    // phase the host still runs (its bytes are dropped, or none are sent).
    if ((wanted && msc.host_length < lun->length) ||
        (wanted && msc.host_length > 0 && msc.host_in != (lun->direction == SCSI_DATA_IN))) {
        msc.status = CSW_PHASE_ERROR;
        lun->length = 0;
    }
    if (msc.status == CSW_PHASE_ERROR || !wanted) {
        lun->direction = SCSI_DATA_NONE;
    }
    msc.state = msc.host_length == 0 ? BOT_STATUS : msc.host_in ? BOT_DATA_IN : BOT_DATA_OUT;
    return (int)len;
}

static int data_in(uint8_t *data, uint32_t len) {
    scsi_lun_t *lun = &msc.lun;
    uint32_t room = msc.host_length - msc.moved;
    uint32_t have = lun->direction == SCSI_DATA_IN && msc.moved < lun->length ? lun->length - msc.moved : 0;
    uint32_t n = len < have ? len : have;
    n = n < room ? n : room;
    if (n > 0) {
        scsi_data_in(lun, msc.moved, data, n);
        msc.moved += n;
    }
    // A short transfer (also an empty one) ends the data phase; so does the host's full length.
    if (n < len || msc.moved == msc.host_length) {
        msc.status = (uint8_t)(msc.status == CSW_PHASE_ERROR ? CSW_PHASE_ERROR : scsi_finish(lun));
        msc.state = BOT_STATUS;
    }
    return (int)n;
}

static int data_out(const uint8_t *data, uint32_t len) {
    scsi_lun_t *lun = &msc.lun;
    uint32_t room = msc.host_length - msc.moved;
    uint32_t n = len < room ? len : room;
    if (lun->direction == SCSI_DATA_OUT && msc.moved < lun->length) {
        uint32_t useful = lun->length - msc.moved < n ? lun->length - msc.moved : n;
        scsi_data_out(lun, msc.moved, data, useful);
    }
    msc.moved += n;
    if (msc.moved == msc.host_length) {
        msc.status = (uint8_t)(msc.status == CSW_PHASE_ERROR ? CSW_PHASE_ERROR : scsi_finish(lun));
        msc.state = BOT_STATUS;
    }
    return (int)len;
}

static int status(uint8_t *data, uint32_t len) {
    if (len < CSW_LENGTH) {
        return -EPIPE;
    }
    uint32_t expected = msc.lun.direction != SCSI_DATA_NONE ? msc.lun.length : 0;
    uint32_t residue = msc.host_length - (msc.moved < expected ? msc.moved : expected);
    put_le32(data, CSW_SIGNATURE);
    put_le32(data + 4, msc.tag);
    put_le32(data + 8, residue);
    data[12] = msc.status;
    msc.state = BOT_IDLE;
    return CSW_LENGTH;
}

static int transfer(const usbd_class_place_t *p, uint8_t ep, uint8_t *data, uint32_t len) {
    bool in = (ep & 0x80) != 0;
    pthread_mutex_lock(&msc.lock);
    int r;
    if (in ? msc.halted_in : msc.halted_out) {
        r = -EPIPE;
    } else if (in) {
        r = msc.state == BOT_DATA_IN ? data_in(data, len) : msc.state == BOT_STATUS ? status(data, len) : -EAGAIN;
    } else {
        r = msc.state == BOT_IDLE ? command(data, len) : msc.state == BOT_DATA_OUT ? data_out(data, len) : -EPIPE;
    }
    pthread_mutex_unlock(&msc.lock);
    return r;
}

static int control(const usbd_class_place_t *p, const uint8_t setup[8], uint8_t *data, uint16_t len) {
    if ((setup[0] & USB_SETUP_TYPE_MASK) != USB_SETUP_TYPE_CLASS) {
        return -ENOTSUP;
    }
    switch (setup[1]) {
        case REQ_GET_MAX_LUN:
            if (len < 1) {
                return -EINVAL;
            }
            data[0] = 0;
            return 1;
        case REQ_BULK_ONLY_RESET:
            pthread_mutex_lock(&msc.lock);
            msc.state = BOT_IDLE;
            msc.needs_reset = false;
            pthread_mutex_unlock(&msc.lock);
            return 0;
        default:
            return -ENOTSUP;
    }
}

// The endpoints of an invalid wrapper stay halted until the bulk-only reset.
static bool clear_halt(const usbd_class_place_t *p, uint8_t ep) {
    pthread_mutex_lock(&msc.lock);
    bool cleared = !msc.needs_reset;
    if (cleared) {
        (ep & 0x80 ? msc.halted_in : msc.halted_out) = false;
    }
    pthread_mutex_unlock(&msc.lock);
    return cleared;
}

static void reset(bool configured) {
    pthread_mutex_lock(&msc.lock);
    bot_reset();
    pthread_mutex_unlock(&msc.lock);
}

const usbd_class_t usbd_class_msc_0 = {"msc_0", 1, 1, descriptors, control, transfer, clear_halt, reset};
