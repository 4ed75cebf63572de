// libFuzzer target for the USB port's parsing: a byte of choices (bit 0 clear: the fuzzer imports the
// device first; bit 1: the disk is write-protected), a byte saying where to cut, then bytes as a USB/IP
// peer sends them, through the session, the device stack and the bulk-only mass-storage transport with
// its SCSI commands, over a small RAM disk, and the HID class's requests and reports.
#include <errno.h>
#include <stdint.h>
#include <string.h>
#include "platform/disk_access.h"
#include "platform/usb_dc.h"
#include "platform/usb_device.h"
#include "platform/usb_hid.h"
#include "platform/usb_msc.h"
#include "sim/usbip_session.h"

#define DISK_SECTORS 64

static uint8_t disk[DISK_SECTORS * 512];
static const usb_dc_handlers_t *device;
static bool write_protected;

// The controller face, here: the handlers are kept for the session.
void usb_dc_attach(const usb_dc_handlers_t *handlers) { device = handlers; }
void usb_dc_ep_ready(uint8_t) {}
bool usb_dc_detects_vbus(void) { return false; }

static int ram_init(struct disk_info *) { return 0; }
static int ram_status(struct disk_info *) { return write_protected ? DISK_STATUS_WR_PROTECT : DISK_STATUS_OK; }

static int ram_read(struct disk_info *, uint8_t *buf, uint32_t sector, uint32_t count) {
    if (sector > DISK_SECTORS || count > DISK_SECTORS - sector) {
        __builtin_trap();  // the class checks the range before it asks
    }
    memcpy(buf, disk + sector * 512, count * 512);
    return 0;
}

static int ram_write(struct disk_info *d, const uint8_t *buf, uint32_t sector, uint32_t count) {
    if (sector > DISK_SECTORS || count > DISK_SECTORS - sector || write_protected) {
        __builtin_trap();
    }
    memcpy(disk + sector * 512, buf, count * 512);
    return sector == 13 ? -EIO : 0;  // one failing sector
}

static int ram_ioctl(struct disk_info *, uint8_t cmd, void *buf) {
    if (cmd == DISK_IOCTL_GET_SECTOR_COUNT || cmd == DISK_IOCTL_GET_SECTOR_SIZE) {
        *(uint32_t *)buf = cmd == DISK_IOCTL_GET_SECTOR_COUNT ? DISK_SECTORS : 512;
    }
    return 0;
}

// The HID callbacks with the firmware's bounds: one 8-byte input and one 1-byte output report.
static uint8_t hid_in[8], hid_out[1];
static void hid_ready(bool) {}
static int hid_get(uint8_t type, uint8_t id, uint8_t *buf, uint16_t len) {
    if (type != HID_REPORT_TYPE_INPUT) {
        return -ENOTSUP;
    }
    uint16_t n = len < sizeof hid_in ? len : sizeof hid_in;
    memcpy(buf, hid_in, n);
    return n;
}
static int hid_set(uint8_t type, uint8_t id, const uint8_t *data, uint16_t len) {
    if (len != sizeof hid_out) {
        return -EINVAL;
    }
    memcpy(hid_out, data, len);
    return 0;
}
static void hid_protocol(uint8_t) {}
static const hid_device_ops_t hid_ops = {hid_ready, hid_get, hid_set, hid_protocol};
static const uint8_t hid_descriptor[] = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0xC0};

static const struct disk_operations ram_ops = {ram_init, ram_status, ram_read, ram_write, ram_ioctl};
static struct disk_info ram_disk = {"RAM", &ram_ops};

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    disk_access_register(&ram_disk);
    usb_msc_set_lun("RAM", "Vendor", "Product", "1.00");
    usbd_add_string(USBD_STR_LANG, 0x0409, nullptr);
    usbd_add_string(USBD_STR_MANUFACTURER, 0, "Maker");
    usbd_add_string(USBD_STR_PRODUCT, 0, "Board");
    usbd_add_configuration("Config", 0x80, 100);
    usbd_class_set_interface_name("cdc_acm_0", "Console");
    usbd_register_class("cdc_acm_0");
    usbd_register_class("msc_0");
    usbd_register_class("hid_0");
    hid_device_register(hid_descriptor, sizeof hid_descriptor, 1, &hid_ops);
    usbd_device_set_vid(0x1209);
    usbd_init();
    usbd_enable();
    return 0;
}

static void discard(void *, const uint8_t *, size_t) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) {
        return 0;
    }
    write_protected = (data[0] & 2) != 0;
    usbip_session_t *s = usbip_session_new(discard, nullptr);
    usbip_session_set_device(s, device);
    bool open = true;
    if ((data[0] & 1) == 0) {
        uint8_t import[40] = {0x01, 0x11, 0x80, 0x03};
        memcpy(import + 8, USBIP_BUSID, sizeof USBIP_BUSID);
        open = usbip_session_feed(s, import, sizeof import);
    }
    // The rest fed in two pieces, split where the second byte says, so messages also arrive cut.
    const uint8_t *rest = data + 2;
    size_t len = size - 2, cut = len > 0 ? (size_t)data[1] * 8 % (len + 1) : 0;
    open = open && usbip_session_feed(s, rest, cut);
    open = open && usbip_session_feed(s, rest + cut, len - cut);
    if (open) {
        hid_device_submit_report(hid_in, sizeof hid_in);
        usbip_session_poll(s);
    }
    device->bus_reset(false);
    usbip_session_free(s);
    return 0;
}
