// The RTOS's USB device stack as the firmware calls it: identity and string descriptors, one full-speed
// configuration, class instances registered by name, the stack's messages, init and enable.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

typedef enum {
    USBD_MSG_VBUS_READY,
    USBD_MSG_VBUS_REMOVED,
    USBD_MSG_RESET,
    USBD_MSG_SUSPEND,
    USBD_MSG_RESUME,
    USBD_MSG_CONFIGURATION,  // status: the configuration value set (0: unconfigured)
} usbd_msg_type_t;

typedef struct {
    usbd_msg_type_t type;
    int status;
} usbd_msg_t;

// Runs on the USB stack's thread.
typedef void (*usbd_msg_cb_t)(const usbd_msg_t *msg);

typedef enum {
    USBD_STR_LANG,
    USBD_STR_MANUFACTURER,
    USBD_STR_PRODUCT,
    USBD_STR_SERIAL_NUMBER,
} usbd_string_kind_t;

// Device descriptor fields.
void usbd_device_set_vid(uint16_t vid);
void usbd_device_set_pid(uint16_t pid);
void usbd_device_set_bcd_device(uint16_t bcd);
void usbd_device_set_code_triple(uint8_t device_class, uint8_t subclass, uint8_t protocol);
void usbd_config_attrib_self(bool self_powered);

// A string descriptor: for USBD_STR_LANG the text is ignored and lang_id used. 0 or a negative errno.
int usbd_add_string(usbd_string_kind_t kind, uint16_t lang_id, const char *text);
// The one configuration: its name, attributes (0x80 bus-powered) and maximum power in 2 mA units.
int usbd_add_configuration(const char *name, uint8_t attributes, uint8_t max_power);
// Adds the class instance of that name ("cdc_acm_0", "cdc_acm_1", "msc_0", "hid_0") to the configuration;
// interfaces are numbered in registration order. 0, -ENOENT for an unknown name, -EALREADY twice.
int usbd_register_class(const char *name);
int usbd_msg_register_cb(usbd_msg_cb_t cb);
int usbd_init(void);
// Connects to the bus (the host then sees the device), or leaves it.
int usbd_enable(void);
int usbd_disable(void);
// The controller tells when bus voltage comes and goes (this board's does not).
bool usbd_can_detect_vbus(void);
// The host has set a configuration and the bus is not suspended.
bool usbd_is_configured(void);

// Names a class instance's interface (iInterface); before usbd_init.
int usbd_class_set_interface_name(const char *class_name, const char *interface_name);
