// The computer's side of the board's USB port, as a PC's USB stack, mass-storage and serial drivers meet
// it: one USB/IP connection importing the board, its configuration set, URBs from several threads at once
// (each waits for its own reply; a reader thread hands them out), the KORVY drive's SCSI commands over the
// bulk-only transport, and the serial ports' endpoints. Host memory.
#pragma once
#include <pthread.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

struct usb_urb;

// A CDC ACM serial port of the board: its communication interface and data endpoints.
typedef struct {
    uint8_t interface;  // 0xff: the board has no such port
    uint8_t in, out;
} usb_host_serial_t;

#define USB_HOST_CONSOLE 0  // the port named "Korvane Console"
#define USB_HOST_DATA 1     // the port named "Korvane Data"

typedef struct {
    pthread_mutex_t lock;  // everything below, and sending
    pthread_cond_t replied;
    int fd;  // -1: not connected
    unsigned generation;  // counts the connections made, so users know when to set up again
    uint32_t seqnum, devid;
    struct usb_urb *waiting;  // URBs sent and not yet answered
    uint8_t msc_out, msc_in;  // the drive's bulk endpoints (0: none found)
    usb_host_serial_t serial[2];  // by USB_HOST_CONSOLE and USB_HOST_DATA
    uint32_t tag;  // the drive's users take turns (the drive mount is single-threaded)
    uint32_t sectors;  // the drive's size, from READ CAPACITY
    bool write_protected;  // MODE SENSE's write-protect bit
} usb_host_t;

#define USB_HOST_INIT \
    {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, -1, 0, 0, 0, nullptr, 0, 0, {{0xff, 0, 0}, {0xff, 0, 0}}, 0, 0, false}

// Connects to the board's USB socket at path unless connected, imports the device, sets its configuration
// and finds the drive and the serial ports. One caller at a time does this (the others wait). False when the
// board is not there.
bool usb_host_connect(usb_host_t *h, const char *path);
void usb_host_close(usb_host_t *h);

// From a configuration descriptor (len bytes, as the board sent it): the mass-storage interface's bulk
// endpoints and the serial ports' (named by their interface strings, asked of the board when connected).
void usb_host_find_functions(usb_host_t *h, const uint8_t *config, int len);

// One URB: ep with 0x80 for IN; setup for endpoint 0. The count moved, or a negative errno (-EPIPE for a
// stall, -ENOTCONN when the board went away, which also closes the connection).
int usb_host_submit(usb_host_t *h, uint8_t ep, const uint8_t setup[8], uint8_t *data, uint32_t len);
int usb_host_control(usb_host_t *h, uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint8_t *data,
                     uint16_t len);

// SCSI over the drive: 0, -EIO for a command that failed (its sense data fetched), -ENOTCONN.
int usb_drive_read(usb_host_t *h, uint32_t lba, uint32_t count, uint8_t *buf);
int usb_drive_write(usb_host_t *h, uint32_t lba, uint32_t count, const uint8_t *buf);
int usb_drive_sync(usb_host_t *h);
// TEST UNIT READY, READ CAPACITY and MODE SENSE: sectors and write_protected.
int usb_drive_probe(usb_host_t *h);
