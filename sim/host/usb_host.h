// The computer's side of the board's USB port, as a PC's USB stack and mass-storage driver meet it: a
// USB/IP connection importing the board, its configuration set, and the KORVY drive's SCSI commands over
// the bulk-only transport. One caller at a time; host memory.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

typedef struct {
    int fd;  // -1: not connected
    uint32_t seqnum, devid;
    uint8_t msc_out, msc_in;  // the drive's bulk endpoints (0: none found)
    uint32_t tag;
    uint32_t sectors;  // the drive's size, from READ CAPACITY
    bool write_protected;  // MODE SENSE's write-protect bit
} usb_host_t;

// Connects to the board's USB socket at path, imports the device, sets its configuration and finds the
// drive. False (fd -1) when the board is not there or has no drive.
bool usb_host_open(usb_host_t *h, const char *path);
void usb_host_close(usb_host_t *h);

// One URB: ep with 0x80 for IN; setup for endpoint 0. The count moved, or a negative errno (-EPIPE for a
// stall, -ENOTCONN when the board went away, which also closes the connection).
int usb_host_submit(usb_host_t *h, uint8_t ep, const uint8_t setup[8], uint8_t *data, uint32_t len);

// SCSI over the drive: 0, -EIO for a command that failed (its sense data fetched), -ENOTCONN.
int usb_drive_read(usb_host_t *h, uint32_t lba, uint32_t count, uint8_t *buf);
int usb_drive_write(usb_host_t *h, uint32_t lba, uint32_t count, const uint8_t *buf);
int usb_drive_sync(usb_host_t *h);
// TEST UNIT READY, READ CAPACITY and MODE SENSE: sectors and write_protected.
int usb_drive_probe(usb_host_t *h);
