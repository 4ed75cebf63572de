// USB start-up: the identity and descriptors the board shows a host, the order in which the device stack
// is configured (strings, disk, configuration and classes, device class, message callback, HID, init,
// enable), and the stack's messages. Relies on the platform's USB device stack and mass-storage class.
#include "supervisor/shared/usb.h"
#include "platform/kernel.h"
#include "platform/log.h"
#include "platform/usb_cdc_acm.h"
#include "platform/usb_device.h"
#include "platform/usb_msc.h"
#include "supervisor/port.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/serial.h"

static bool console_enabled = true;  // read by other threads: atomic
static bool data_enabled;
static bool usb_configured;  // written only by the message callback on the USB stack's thread
static bool started;  // main thread only
static bool console_constructed;  // atomic

static bool data_constructed;  // atomic
// The data port's receive ring (outer heap); free-running indices changed only with interrupts masked.
static uint8_t *data_ring;
static uint32_t data_head, data_tail;

bool usb_cdc_console_constructed(void) { return __atomic_load_n(&console_constructed, __ATOMIC_SEQ_CST); }

bool usb_cdc_console_pending(void) { return !started && usb_cdc_console_enabled(); }

bool usb_cdc_data_constructed(void) { return __atomic_load_n(&data_constructed, __ATOMIC_SEQ_CST); }

// The data port's bytes, on the USB stack's thread; a full ring holds the host off.
static bool data_rx(uint8_t port, uint8_t byte) {
    if (serial_take_interrupt_char(byte)) {
        return true;
    }
    unsigned int key = irq_lock();
    bool taken = data_head - data_tail < USB_CDC_RX_BUFFER_SIZE;
    if (taken) {
        data_ring[data_head++ % USB_CDC_RX_BUFFER_SIZE] = byte;
    }
    irq_unlock(key);
    if (taken) {
        port_wake_main_task_from_isr();
    }
    return taken;
}

uint32_t usb_cdc_data_available(void) {
    unsigned int key = irq_lock();
    uint32_t n = data_head - data_tail;
    irq_unlock(key);
    return n;
}

size_t usb_cdc_data_read(uint8_t *buf, size_t len) {
    unsigned int key = irq_lock();
    size_t n = 0;
    while (n < len && data_tail != data_head) {
        buf[n++] = data_ring[data_tail++ % USB_CDC_RX_BUFFER_SIZE];
    }
    irq_unlock(key);
    return n;
}

void usb_cdc_data_clear(void) {
    unsigned int key = irq_lock();
    data_tail = data_head;
    irq_unlock(key);
}

// The console port's bytes, on the USB stack's thread: into the console's ring, the interrupt character
// checked there; a full ring holds the host off.
static bool console_rx(uint8_t port, uint8_t byte) { return serial_receive_byte(byte); }

void usb_set_defaults(void) { usb_cdc_set_enabled(true, false); }

void usb_cdc_set_enabled(bool console, bool data) {
    __atomic_store_n(&console_enabled, console, __ATOMIC_SEQ_CST);
    __atomic_store_n(&data_enabled, data, __ATOMIC_SEQ_CST);
}

bool usb_cdc_console_enabled(void) { return __atomic_load_n(&console_enabled, __ATOMIC_SEQ_CST); }

bool usb_cdc_data_enabled(void) { return __atomic_load_n(&data_enabled, __ATOMIC_SEQ_CST); }

bool usb_connected(void) { return __atomic_load_n(&usb_configured, __ATOMIC_SEQ_CST); }

void usb_disconnect(void) {}

static void on_message(const usbd_msg_t *msg) {
    switch (msg->type) {
        case USBD_MSG_VBUS_READY:
            __atomic_store_n(&usb_configured, false, __ATOMIC_SEQ_CST);
            usbd_enable();
            break;
        case USBD_MSG_VBUS_REMOVED:
            __atomic_store_n(&usb_configured, false, __ATOMIC_SEQ_CST);
            usbd_disable();
            usb_disk_release();
            break;
        case USBD_MSG_CONFIGURATION:
            __atomic_store_n(&usb_configured, msg->status != 0, __ATOMIC_SEQ_CST);
            break;
        case USBD_MSG_RESET:
            __atomic_store_n(&usb_configured, false, __ATOMIC_SEQ_CST);
            break;
        case USBD_MSG_SUSPEND:  // on this controller: the host went away
            __atomic_store_n(&usb_configured, false, __ATOMIC_SEQ_CST);
            usb_disk_release();
            break;
        default:
            break;
    }
}

static bool add_strings(void) {
    int err = usbd_add_string(USBD_STR_LANG, USB_LANGUAGE, nullptr);
    if (err != 0) {
        printk("Failed to initialize language descriptor (%d)", err);
        return false;
    }
    if ((err = usbd_add_string(USBD_STR_MANUFACTURER, 0, USB_MANUFACTURER)) != 0) {
        printk("Failed to initialize manufacturer descriptor (%d)", err);
        return false;
    }
    if ((err = usbd_add_string(USBD_STR_PRODUCT, 0, USB_PRODUCT)) != 0) {
        printk("Failed to initialize product descriptor (%d)", err);
        return false;
    }
    return true;
}

static bool register_class(const char *name) {
    int err = usbd_register_class(name);
    if (err != 0) {
        printk("Failed to register %s (%d)\n", name, err);
        return false;
    }
    return true;
}

void usb_init(const usb_hid_setup_t *hid) {
    if (started) {
        return;  // configured once per reset
    }
    started = true;
    printk("Initializing USB\n");
    if (!add_strings()) {
        return;
    }
    bool console = usb_cdc_console_enabled(), data = usb_cdc_data_enabled();
    usbd_class_set_interface_name("cdc_acm_0", USB_CONSOLE_INTERFACE_NAME);
    usbd_class_set_interface_name("cdc_acm_1", USB_DATA_INTERFACE_NAME);
    int err = usb_disk_register();
    if (err != 0) {
        printk("Failed to register disk access %d\n", err);
        return;
    }
    usb_msc_set_lun(USB_DISK_NAME, "Zephyr", "FlashDisk", "0.00");
    if ((err = usbd_add_configuration(USB_CONFIGURATION_NAME, 0x80, 100)) != 0) {
        printk("Failed to add configuration (%d)\n", err);
        return;
    }
    // The data port is the second CDC ACM device even when the console port is off.
    if ((console && !register_class("cdc_acm_0")) || (data && !register_class("cdc_acm_1")) ||
        !register_class("msc_0") || (hid != nullptr && !register_class("hid_0"))) {
        return;
    }
    if (console) {
        usb_cdc_acm_set_receiver(0, console_rx);
        __atomic_store_n(&console_constructed, true, __ATOMIC_SEQ_CST);
    }
    // The data port is the second CDC ACM device; without its ring usb_cdc.data is None.
    if (data && (data_ring = (uint8_t *)port_malloc(USB_CDC_RX_BUFFER_SIZE, false)) != nullptr) {
        usb_cdc_acm_set_receiver(1, data_rx);
        __atomic_store_n(&data_constructed, true, __ATOMIC_SEQ_CST);
    }
    usbd_device_set_vid(USB_VID);
    usbd_device_set_pid(USB_PID);
    usbd_device_set_bcd_device(USB_DEVICE_RELEASE);
    usbd_device_set_code_triple(0xEF, 0x02, 0x01);  // miscellaneous: interface association
    usbd_config_attrib_self(false);
    usbd_msg_register_cb(on_message);
    if (hid != nullptr && (err = hid_device_register(hid->report_descriptor, hid->report_descriptor_length,
                                                      hid->boot_device, hid->ops)) != 0) {
        printk("Failed to register HID device (%d)\n", err);
        return;
    }
    if ((err = usbd_init()) != 0) {
        printk("Failed to initialize device support (%d)\n", err);
        return;
    }
    if (!usbd_can_detect_vbus() && (err = usbd_enable()) != 0) {
        printk("Failed to enable device support (%d)\n", err);
    }
}
