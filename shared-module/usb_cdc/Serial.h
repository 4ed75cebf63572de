// usb_cdc.Serial: one of the board's two CDC ACM serial ports (0: console, 1: data) as a byte stream with
// read and write time-outs.
#pragma once
#include <stdbool.h>
#include <stdint.h>
#include "py/obj.h"

typedef struct {
    qn_obj_base_t base;
    uint8_t port;
    qn_float_t timeout;        // seconds; -1: wait for ever
    qn_float_t write_timeout;  // seconds; -1: wait for ever
} usb_cdc_serial_obj_t;

extern const qn_obj_type_t usb_cdc_serial_type;
// The two ports' objects; static, so they outlive every run.
extern usb_cdc_serial_obj_t usb_cdc_console_obj;
extern usb_cdc_serial_obj_t usb_cdc_data_obj;

// Waits per the timeout for len bytes; returns how many arrived (0 when none did in time).
size_t common_hal_usb_cdc_serial_read(usb_cdc_serial_obj_t *self, uint8_t *data, size_t len);
// Queues the bytes for the host, waiting per write_timeout while a host that opened the port reads; bytes
// for a port nobody opened are dropped. Returns how many were taken.
size_t common_hal_usb_cdc_serial_write(usb_cdc_serial_obj_t *self, const uint8_t *data, size_t len);
uint32_t common_hal_usb_cdc_serial_get_in_waiting(usb_cdc_serial_obj_t *self);
uint32_t common_hal_usb_cdc_serial_get_out_waiting(usb_cdc_serial_obj_t *self);
void common_hal_usb_cdc_serial_reset_input_buffer(usb_cdc_serial_obj_t *self);
bool common_hal_usb_cdc_serial_get_connected(usb_cdc_serial_obj_t *self);
// Nothing is waiting to be sent to the host.
bool common_hal_usb_cdc_serial_ready_to_tx(usb_cdc_serial_obj_t *self);
