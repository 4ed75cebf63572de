// The mass-storage class's logical unit: which RTOS disk it serves and the names its INQUIRY answer gives.
#pragma once

// Before usbd_init; the texts are kept (vendor up to 8, product up to 16, revision up to 4 characters).
void usb_msc_set_lun(const char *disk_name, const char *vendor, const char *product, const char *revision);
