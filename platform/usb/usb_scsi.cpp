// The SCSI commands a Linux or other host sends to a USB drive: INQUIRY, TEST UNIT READY, REQUEST SENSE,
// READ CAPACITY(10), READ(10), WRITE(10), MODE SENSE(6), PREVENT ALLOW MEDIUM REMOVAL, START STOP UNIT and
// SYNCHRONIZE CACHE(10), with fixed-format sense data for every error.
#include "platform/usb/usb_scsi.h"
#include <string.h>

#define OP_TEST_UNIT_READY 0x00
#define OP_REQUEST_SENSE 0x03
#define OP_INQUIRY 0x12
#define OP_MODE_SENSE_6 0x1a
#define OP_START_STOP_UNIT 0x1b
#define OP_PREVENT_ALLOW_MEDIUM_REMOVAL 0x1e
#define OP_READ_CAPACITY_10 0x25
#define OP_READ_10 0x28
#define OP_WRITE_10 0x2a
#define OP_SYNCHRONIZE_CACHE_10 0x35

#define KEY_NOT_READY 0x02
#define KEY_MEDIUM_ERROR 0x03
#define KEY_ILLEGAL_REQUEST 0x05
#define KEY_DATA_PROTECT 0x07

static uint32_t be32(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

static void put_be32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

static void put_text(uint8_t *p, const char *text, size_t width) {
    size_t n = text != nullptr ? strnlen(text, width) : 0;
    memset(p, ' ', width);
    if (n > 0) {
        memcpy(p, text, n);
    }
}

void scsi_fail(scsi_lun_t *lun, uint8_t key, uint8_t asc, uint8_t ascq) {
    lun->failed = true;
    lun->sense_key = key;
    lun->asc = asc;
    lun->ascq = ascq;
}

static int disk_status(scsi_lun_t *lun) {
    return lun->disk != nullptr ? lun->disk->ops->status(lun->disk) : DISK_STATUS_NOMEDIA;
}

// False (with the not-ready sense) when there is no medium to work on.
static bool medium_present(scsi_lun_t *lun) {
    if (disk_status(lun) & (DISK_STATUS_NOMEDIA | DISK_STATUS_UNINIT)) {
        scsi_fail(lun, KEY_NOT_READY, 0x3a, 0x00);  // medium not present
        return false;
    }
    return true;
}

static uint32_t sector_count(scsi_lun_t *lun) {
    uint32_t count = 0;
    if (lun->disk == nullptr || lun->disk->ops->ioctl(lun->disk, DISK_IOCTL_GET_SECTOR_COUNT, &count) != 0) {
        return 0;
    }
    return count;
}

static void reply(scsi_lun_t *lun, size_t len, uint32_t allocation) {
    lun->direction = SCSI_DATA_IN;
    lun->length = (uint32_t)(len < allocation ? len : allocation);
}

static void inquiry(scsi_lun_t *lun, const uint8_t *cb) {
    if (cb[1] & 0x01) {
        scsi_fail(lun, KEY_ILLEGAL_REQUEST, 0x24, 0x00);  // no vital product data pages
        return;
    }
    uint8_t *r = lun->reply;
    memset(r, 0, 36);
    r[1] = 0x80;  // removable
    r[2] = 0x04;  // SPC-2
    r[3] = 0x02;
    r[4] = 36 - 5;
    put_text(r + 8, lun->vendor, 8);
    put_text(r + 16, lun->product, 16);
    put_text(r + 32, lun->revision, 4);
    reply(lun, 36, (uint32_t)(cb[3] << 8 | cb[4]));
}

static void request_sense(scsi_lun_t *lun, const uint8_t *cb) {
    uint8_t *r = lun->reply;
    memset(r, 0, 18);
    r[0] = 0x70;
    r[2] = lun->sense_key;
    r[7] = 10;
    r[12] = lun->asc;
    r[13] = lun->ascq;
    lun->sense_key = lun->asc = lun->ascq = 0;
    reply(lun, 18, cb[4]);
}

// A header with the write-protect bit, and the caching page (write cache on, so the host synchronises).
static void mode_sense(scsi_lun_t *lun, const uint8_t *cb) {
    uint8_t *r = lun->reply;
    uint8_t page = cb[2] & 0x3f;
    memset(r, 0, 24);
    size_t len = 4;
    if (page == 0x08 || page == 0x3f) {
        r[4] = 0x08;
        r[5] = 0x12;
        r[6] = 0x04;  // WCE
        len += 20;
    }
    r[0] = (uint8_t)(len - 1);
    r[2] = disk_status(lun) & DISK_STATUS_WR_PROTECT ? 0x80 : 0x00;
    reply(lun, len, cb[4]);
}

static void read_capacity(scsi_lun_t *lun) {
    uint32_t count = sector_count(lun);
    if (count == 0) {
        scsi_fail(lun, KEY_NOT_READY, 0x3a, 0x00);
        return;
    }
    put_be32(lun->reply, count - 1);
    put_be32(lun->reply + 4, SCSI_SECTOR_SIZE);
    reply(lun, 8, 8);
}

static void read_write(scsi_lun_t *lun, const uint8_t *cb, bool write) {
    uint32_t lba = be32(cb + 2), blocks = (uint32_t)(cb[7] << 8 | cb[8]);
    uint32_t count = sector_count(lun);
    if (lba > count || blocks > count - lba) {
        scsi_fail(lun, KEY_ILLEGAL_REQUEST, 0x21, 0x00);  // logical block address out of range
        return;
    }
    if (write && (disk_status(lun) & DISK_STATUS_WR_PROTECT)) {
        scsi_fail(lun, KEY_DATA_PROTECT, 0x27, 0x00);  // write protected
        return;
    }
    lun->lba = lba;
    lun->direction = write ? SCSI_DATA_OUT : SCSI_DATA_IN;
    lun->length = blocks * SCSI_SECTOR_SIZE;
}

// The command block length of a command this unit knows, else 0.
static uint8_t needed_length(uint8_t opcode) {
    switch (opcode) {
        case OP_TEST_UNIT_READY:
        case OP_REQUEST_SENSE:
        case OP_INQUIRY:
        case OP_MODE_SENSE_6:
        case OP_START_STOP_UNIT:
        case OP_PREVENT_ALLOW_MEDIUM_REMOVAL:
            return 6;
        case OP_READ_CAPACITY_10:
        case OP_READ_10:
        case OP_WRITE_10:
        case OP_SYNCHRONIZE_CACHE_10:
            return 10;
        default:
            return 0;
    }
}

void scsi_start(scsi_lun_t *lun, const uint8_t *cb, uint8_t cb_len) {
    lun->direction = SCSI_DATA_NONE;
    lun->length = 0;
    lun->failed = false;
    lun->sector_loaded = 0;
    lun->opcode = cb_len > 0 ? cb[0] : 0xff;
    if (cb_len == 0 || needed_length(cb[0]) == 0) {
        scsi_fail(lun, KEY_ILLEGAL_REQUEST, 0x20, 0x00);  // invalid command operation code
        return;
    }
    if (cb_len < needed_length(cb[0])) {
        scsi_fail(lun, KEY_ILLEGAL_REQUEST, 0x24, 0x00);  // invalid field in the command block
        return;
    }
    switch (cb[0]) {
        case OP_INQUIRY:
            inquiry(lun, cb);
            return;
        case OP_REQUEST_SENSE:
            request_sense(lun, cb);
            return;
        default:
            break;
    }
    if (!medium_present(lun)) {
        return;
    }
    switch (cb[0]) {
        case OP_MODE_SENSE_6:
            mode_sense(lun, cb);
            break;
        case OP_READ_CAPACITY_10:
            read_capacity(lun);
            break;
        case OP_READ_10:
        case OP_WRITE_10:
            read_write(lun, cb, cb[0] == OP_WRITE_10);
            break;
        case OP_SYNCHRONIZE_CACHE_10:
            if (lun->disk->ops->ioctl(lun->disk, DISK_IOCTL_CTRL_SYNC, nullptr) != 0) {
                scsi_fail(lun, KEY_MEDIUM_ERROR, 0x0c, 0x00);  // write error
            }
            break;
        default:  // TEST UNIT READY, PREVENT ALLOW MEDIUM REMOVAL, START STOP UNIT
            break;
    }
}

// Whole sectors go straight between the disk and buf; a piece of one goes through lun->sector.
void scsi_data_in(scsi_lun_t *lun, uint32_t offset, uint8_t *buf, uint32_t len) {
    if (lun->opcode != OP_READ_10) {
        memcpy(buf, lun->reply + offset, len);
        return;
    }
    while (len > 0) {
        uint32_t sector = lun->lba + offset / SCSI_SECTOR_SIZE, within = offset % SCSI_SECTOR_SIZE;
        uint32_t n = SCSI_SECTOR_SIZE - within < len ? SCSI_SECTOR_SIZE - within : len;
        if (within == 0 && n == SCSI_SECTOR_SIZE) {
            uint32_t whole = len / SCSI_SECTOR_SIZE;
            n = whole * SCSI_SECTOR_SIZE;
            if (!lun->failed && lun->disk->ops->read(lun->disk, buf, sector, whole) != 0) {
                scsi_fail(lun, KEY_MEDIUM_ERROR, 0x11, 0x00);  // unrecovered read error
            }
        } else {
            if (lun->sector_loaded != sector + 1 && !lun->failed) {
                if (lun->disk->ops->read(lun->disk, lun->sector, sector, 1) != 0) {
                    scsi_fail(lun, KEY_MEDIUM_ERROR, 0x11, 0x00);
                }
                lun->sector_loaded = sector + 1;
            }
            memcpy(buf, lun->sector + within, n);
        }
        if (lun->failed) {
            memset(buf, 0, n);
        }
        buf += n;
        offset += n;
        len -= n;
    }
}

void scsi_data_out(scsi_lun_t *lun, uint32_t offset, const uint8_t *buf, uint32_t len) {
    while (len > 0 && lun->opcode == OP_WRITE_10) {
        uint32_t sector = lun->lba + offset / SCSI_SECTOR_SIZE, within = offset % SCSI_SECTOR_SIZE;
        uint32_t n = SCSI_SECTOR_SIZE - within < len ? SCSI_SECTOR_SIZE - within : len;
        const uint8_t *whole = nullptr;
        uint32_t sectors = 1;
        if (within == 0 && n == SCSI_SECTOR_SIZE) {
            whole = buf;
            sectors = len / SCSI_SECTOR_SIZE;
            n = sectors * SCSI_SECTOR_SIZE;
        } else {
            memcpy(lun->sector + within, buf, n);
            if (within + n == SCSI_SECTOR_SIZE) {
                whole = lun->sector;
            }
        }
        // After a failure the rest of the data is taken and dropped: the command has failed.
        if (whole != nullptr && !lun->failed && lun->disk->ops->write(lun->disk, whole, sector, sectors) != 0) {
            scsi_fail(lun, KEY_MEDIUM_ERROR, 0x0c, 0x00);  // write error
        }
        buf += n;
        offset += n;
        len -= n;
    }
}

int scsi_finish(scsi_lun_t *lun) { return lun->failed ? SCSI_STATUS_CHECK_CONDITION : SCSI_STATUS_GOOD; }
