// The USB device stack's core: the device, configuration and string descriptors, the standard requests on
// endpoint 0, and routing of class requests and endpoint transfers to the registered class instances.
#include "platform/errno_codes.h"
#include <string.h>
#include "platform/usb/usb_class.h"
#include "platform/usb_dc.h"
#include "platform/usb_device.h"

#define MAX_CLASSES 4
#define MAX_STRINGS 12
#define CONFIG_DESCRIPTOR_ROOM 512

#define REQ_GET_STATUS 0x00
#define REQ_CLEAR_FEATURE 0x01
#define REQ_SET_FEATURE 0x03
#define REQ_SET_ADDRESS 0x05
#define REQ_GET_DESCRIPTOR 0x06
#define REQ_GET_CONFIGURATION 0x08
#define REQ_SET_CONFIGURATION 0x09
#define REQ_GET_INTERFACE 0x0a
#define REQ_SET_INTERFACE 0x0b
#define DESC_DEVICE 1
#define DESC_CONFIGURATION 2
#define DESC_STRING 3
#define FEATURE_ENDPOINT_HALT 0

typedef struct {
    const usbd_class_t *cls;
    usbd_class_place_t place;
    const char *interface_name;
} registered_class_t;

static const usbd_class_t *const known_classes[] = {&usbd_class_cdc_acm_0, &usbd_class_cdc_acm_1,
                                                   &usbd_class_msc_0, &usbd_class_hid_0};

static uint8_t device_descriptor[18] = {18, DESC_DEVICE, 0x00, 0x02, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
static uint8_t config_descriptor[CONFIG_DESCRIPTOR_ROOM];
static size_t config_length;
static const char *config_name;
static uint8_t config_attributes = 0x80, config_max_power = 50;
static uint16_t lang_id;
static const char *strings[MAX_STRINGS];  // [0] unused (the language); NULL: none
static uint8_t n_strings = 1;
static uint8_t string_of_kind[4];
static registered_class_t classes[MAX_CLASSES];
static uint8_t n_classes;
static const char *pending_names[MAX_CLASSES * 2][2];  // class name, interface name given before usbd_init
static uint8_t n_pending_names;
static usbd_msg_cb_t msg_cb;
static uint8_t configuration;  // read by other threads: atomic
static bool initialised;

static void post(usbd_msg_type_t type, int status) {
    usbd_msg_t msg = {type, status};
    if (msg_cb != nullptr) {
        msg_cb(&msg);
    }
}

void usbd_device_set_vid(uint16_t vid) {
    device_descriptor[8] = (uint8_t)vid;
    device_descriptor[9] = (uint8_t)(vid >> 8);
}

void usbd_device_set_pid(uint16_t pid) {
    device_descriptor[10] = (uint8_t)pid;
    device_descriptor[11] = (uint8_t)(pid >> 8);
}

void usbd_device_set_bcd_device(uint16_t bcd) {
    device_descriptor[12] = (uint8_t)bcd;
    device_descriptor[13] = (uint8_t)(bcd >> 8);
}

void usbd_device_set_code_triple(uint8_t device_class, uint8_t subclass, uint8_t protocol) {
    device_descriptor[4] = device_class;
    device_descriptor[5] = subclass;
    device_descriptor[6] = protocol;
}

void usbd_config_attrib_self(bool self_powered) {
    config_attributes = (uint8_t)(self_powered ? config_attributes | 0x40 : config_attributes & ~0x40);
}

static uint8_t add_string(const char *text) {
    if (text == nullptr || n_strings >= MAX_STRINGS) {
        return 0;
    }
    strings[n_strings] = text;
    return n_strings++;
}

int usbd_add_string(usbd_string_kind_t kind, uint16_t lang, const char *text) {
    if (initialised || (unsigned)kind > USBD_STR_SERIAL_NUMBER) {
        return -EINVAL;
    }
    if (kind == USBD_STR_LANG) {
        lang_id = lang;
        return 0;
    }
    if (text == nullptr || string_of_kind[kind] != 0) {
        return -EALREADY;
    }
    uint8_t index = add_string(text);
    if (index == 0) {
        return -ENOMEM;
    }
    string_of_kind[kind] = index;
    return 0;
}

int usbd_add_configuration(const char *name, uint8_t attributes, uint8_t max_power) {
    if (initialised || config_name != nullptr) {
        return -EALREADY;
    }
    config_name = name;
    config_attributes = (uint8_t)(attributes | 0x80);
    config_max_power = max_power;
    return 0;
}

int usbd_class_set_interface_name(const char *class_name, const char *interface_name) {
    if (initialised || n_pending_names >= MAX_CLASSES * 2) {
        return -ENOMEM;
    }
    pending_names[n_pending_names][0] = class_name;
    pending_names[n_pending_names][1] = interface_name;
    n_pending_names++;
    return 0;
}

int usbd_register_class(const char *name) {
    if (initialised || config_name == nullptr) {
        return -EPERM;
    }
    for (uint8_t i = 0; i < n_classes; i++) {
        if (strcmp(classes[i].cls->name, name) == 0) {
            return -EALREADY;
        }
    }
    for (const usbd_class_t *cls : known_classes) {
        if (strcmp(cls->name, name) == 0) {
            if (n_classes >= MAX_CLASSES) {
                return -ENOMEM;
            }
            classes[n_classes++].cls = cls;
            return 0;
        }
    }
    return -ENOENT;
}

int usbd_msg_register_cb(usbd_msg_cb_t cb) {
    msg_cb = cb;
    return 0;
}

// Numbers interfaces, endpoints and strings in registration order and lays out the configuration.
int usbd_init(void) {
    if (initialised) {
        return -EALREADY;
    }
    if (config_name == nullptr) {
        return -EINVAL;
    }
    device_descriptor[14] = string_of_kind[USBD_STR_MANUFACTURER];
    device_descriptor[15] = string_of_kind[USBD_STR_PRODUCT];
    device_descriptor[16] = string_of_kind[USBD_STR_SERIAL_NUMBER];
    uint8_t config_string = add_string(config_name);
    uint8_t next_interface = 0, next_endpoint = 1;
    size_t len = 9;
    for (uint8_t i = 0; i < n_classes; i++) {
        registered_class_t *rc = &classes[i];
        for (uint8_t k = 0; k < n_pending_names; k++) {
            if (strcmp(pending_names[k][0], rc->cls->name) == 0) {
                rc->interface_name = pending_names[k][1];
            }
        }
        rc->place = {next_interface, next_endpoint, add_string(rc->interface_name)};
        next_interface = (uint8_t)(next_interface + rc->cls->n_interfaces);
        next_endpoint = (uint8_t)(next_endpoint + rc->cls->n_endpoint_numbers);
        if (next_endpoint > 16) {
            return -ENOMEM;
        }
        len += rc->cls->descriptors(&rc->place, config_descriptor + len, sizeof config_descriptor - len);
    }
    const uint8_t head[9] = {9, DESC_CONFIGURATION, (uint8_t)len, (uint8_t)(len >> 8), next_interface, 1,
                             config_string, config_attributes, config_max_power};
    memcpy(config_descriptor, head, sizeof head);
    config_length = len;
    initialised = true;
    return 0;
}

bool usbd_can_detect_vbus(void) { return usb_dc_detects_vbus(); }

bool usbd_is_configured(void) { return __atomic_load_n(&configuration, __ATOMIC_SEQ_CST) != 0; }

static int copy_out(uint8_t *data, uint16_t room, const void *src, size_t len) {
    size_t n = len < room ? len : room;
    memcpy(data, src, n);
    return (int)n;
}

static int string_descriptor(uint8_t index, uint8_t *data, uint16_t room) {
    uint8_t desc[2 + 2 * 126];
    if (index == 0) {
        const uint8_t lang[4] = {4, DESC_STRING, (uint8_t)lang_id, (uint8_t)(lang_id >> 8)};
        return copy_out(data, room, lang, sizeof lang);
    }
    if (index >= n_strings) {
        return -EINVAL;
    }
    size_t chars = strnlen(strings[index], 126);
    desc[0] = (uint8_t)(2 + 2 * chars);
    desc[1] = DESC_STRING;
    for (size_t i = 0; i < chars; i++) {
        desc[2 + 2 * i] = (uint8_t)strings[index][i];
        desc[3 + 2 * i] = 0;
    }
    return copy_out(data, room, desc, desc[0]);
}

static registered_class_t *class_of_interface(uint8_t interface) {
    for (uint8_t i = 0; i < n_classes; i++) {
        const usbd_class_place_t *p = &classes[i].place;
        if (interface >= p->first_interface && interface < p->first_interface + classes[i].cls->n_interfaces) {
            return &classes[i];
        }
    }
    return nullptr;
}

static registered_class_t *class_of_endpoint(uint8_t ep) {
    uint8_t number = ep & 0x0f;
    for (uint8_t i = 0; i < n_classes; i++) {
        const usbd_class_place_t *p = &classes[i].place;
        if (number >= p->first_endpoint && number < p->first_endpoint + classes[i].cls->n_endpoint_numbers) {
            return &classes[i];
        }
    }
    return nullptr;
}

static void set_configuration(uint8_t value) {
    __atomic_store_n(&configuration, value, __ATOMIC_SEQ_CST);
    for (uint8_t i = 0; i < n_classes; i++) {
        classes[i].cls->reset(value != 0);
    }
    post(USBD_MSG_CONFIGURATION, value);
}

static int standard_request(const uint8_t setup[8], uint8_t *data, uint16_t len) {
    uint8_t recipient = setup[0] & USB_SETUP_RECIPIENT_MASK;
    uint16_t value = (uint16_t)(setup[2] | setup[3] << 8);
    uint8_t index = setup[4];
    switch (setup[1]) {
        case REQ_GET_STATUS: {
            const uint8_t status[2] = {0, 0};
            return copy_out(data, len, status, 2);
        }
        case REQ_CLEAR_FEATURE:
            if (recipient == USB_SETUP_RECIPIENT_ENDPOINT && value == FEATURE_ENDPOINT_HALT) {
                registered_class_t *rc = class_of_endpoint(index);
                if (rc == nullptr || !rc->cls->clear_halt(&rc->place, index)) {
                    return rc == nullptr ? -EINVAL : 0;  // stays halted until the class's own reset
                }
            }
            return 0;
        case REQ_SET_FEATURE:
        case REQ_SET_ADDRESS:
            return 0;
        case REQ_GET_DESCRIPTOR:
            if (recipient != 0) {
                break;
            }
            switch (setup[3]) {
                case DESC_DEVICE:
                    return copy_out(data, len, device_descriptor, sizeof device_descriptor);
                case DESC_CONFIGURATION:
                    return setup[2] == 0 ? copy_out(data, len, config_descriptor, config_length) : -EINVAL;
                case DESC_STRING:
                    return string_descriptor(setup[2], data, len);
                default:
                    return -EINVAL;  // a device qualifier among them: full speed only
            }
        case REQ_GET_CONFIGURATION: {
            uint8_t c = __atomic_load_n(&configuration, __ATOMIC_SEQ_CST);
            return copy_out(data, len, &c, 1);
        }
        case REQ_SET_CONFIGURATION:
            if (value > 1) {
                return -EINVAL;
            }
            set_configuration((uint8_t)value);
            return 0;
        case REQ_GET_INTERFACE: {
            const uint8_t alt = 0;
            return class_of_interface(index) != nullptr ? copy_out(data, len, &alt, 1) : -EINVAL;
        }
        case REQ_SET_INTERFACE:
            return class_of_interface(index) != nullptr && value == 0 ? 0 : -EINVAL;
        default:
            break;
    }
    return -ENOTSUP;
}

static int on_control(const uint8_t setup[8], uint8_t *data, uint16_t len) {
    if ((setup[0] & USB_SETUP_TYPE_MASK) == USB_SETUP_TYPE_STANDARD) {
        int r = standard_request(setup, data, len);
        if (r != -ENOTSUP) {
            return r;
        }
    }
    uint8_t recipient = setup[0] & USB_SETUP_RECIPIENT_MASK;
    registered_class_t *rc = recipient == USB_SETUP_RECIPIENT_INTERFACE ? class_of_interface(setup[4])
                             : recipient == USB_SETUP_RECIPIENT_ENDPOINT ? class_of_endpoint(setup[4])
                                                                         : nullptr;
    return rc != nullptr ? rc->cls->control(&rc->place, setup, data, len) : -EINVAL;
}

static int on_transfer(uint8_t ep, uint8_t *data, uint32_t len) {
    registered_class_t *rc = class_of_endpoint(ep);
    if (rc == nullptr || !usbd_is_configured()) {
        return -EPIPE;
    }
    return rc->cls->transfer(&rc->place, ep, data, len);
}

static void on_bus_reset(bool attached) {
    if (usbd_is_configured()) {
        __atomic_store_n(&configuration, 0, __ATOMIC_SEQ_CST);
        for (uint8_t i = 0; i < n_classes; i++) {
            classes[i].cls->reset(false);
        }
    }
    post(attached ? USBD_MSG_RESET : USBD_MSG_SUSPEND, 0);
}

static const usb_dc_handlers_t handlers = {on_control, on_transfer, on_bus_reset};

int usbd_enable(void) {
    if (!initialised) {
        return -EPERM;
    }
    usb_dc_attach(&handlers);
    return 0;
}

int usbd_disable(void) {
    usb_dc_attach(nullptr);
    __atomic_store_n(&configuration, 0, __ATOMIC_SEQ_CST);
    return 0;
}

void usbd_class_ep_ready(uint8_t ep) { usb_dc_ep_ready(ep); }
