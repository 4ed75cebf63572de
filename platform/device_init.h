// Bringing up a device of the board's description before first use (the RTOS's device_init).
#pragma once
struct device;
// 0 the first time, -EALREADY once the device is up, -ENODEV for no device.
int device_init(const struct device *dev);
