// The CDC ACM class driver: a communication interface (with its notification endpoint) and a data
// interface joined by an interface association; line coding and control line state requests; bulk data
// through a transmit queue, and into the firmware's receiver with the host held off while it refuses.
#include "platform/errno_codes.h"
#include <pthread.h>
#include <string.h>
#include "platform/usb/usb_class.h"
#include "platform/usb_cdc_acm.h"

#define TX_QUEUE_BYTES 1024
#define REQ_SET_LINE_CODING 0x20
#define REQ_GET_LINE_CODING 0x21
#define REQ_SET_CONTROL_LINE_STATE 0x22
#define NOTIFY_PACKET_SIZE 16

typedef struct {
    pthread_mutex_t lock;
    uint8_t tx[TX_QUEUE_BYTES];
    size_t tx_head, tx_len;
    uint8_t line_coding[7];
    uint8_t control_lines;     // atomic
    usb_cdc_rx_t rx;           // atomic
    uint8_t in_ep;             // atomic; 0 until placed
    uint8_t held[USB_BULK_PACKET_SIZE];  // an OUT packet the receiver has not taken all of
    uint32_t held_len, held_pos;
} cdc_port_t;

static cdc_port_t ports[2] = {
    {PTHREAD_MUTEX_INITIALIZER, {}, 0, 0, {0x00, 0xc2, 0x01, 0x00, 0, 0, 8}, 0, nullptr, 0, {}, 0, 0},
    {PTHREAD_MUTEX_INITIALIZER, {}, 0, 0, {0x00, 0xc2, 0x01, 0x00, 0, 0, 8}, 0, nullptr, 0, {}, 0, 0},
};

static size_t descriptors(const usbd_class_place_t *p, uint8_t *out, size_t room) {
    uint8_t comm = p->first_interface, data = (uint8_t)(comm + 1), ep = p->first_endpoint;
    const uint8_t d[] = {
        8, 0x0b, comm, 2, 0x02, 0x02, 0x00, 0,                    // interface association
        9, 0x04, comm, 0, 1, 0x02, 0x02, 0x00, p->interface_string,  // communication interface, ACM
        5, 0x24, 0x00, 0x10, 0x01,                                // header, CDC 1.10
        5, 0x24, 0x01, 0x00, data,                                // call management
        4, 0x24, 0x02, 0x02,                                      // ACM: line coding and state
        5, 0x24, 0x06, comm, data,                                // union
        7, 0x05, (uint8_t)(0x80 | ep), 0x03, NOTIFY_PACKET_SIZE, 0, 10,  // notification, interrupt IN
        9, 0x04, data, 0, 2, 0x0a, 0x00, 0x00, 0,                 // data interface
        7, 0x05, (uint8_t)(ep + 1), 0x02, USB_BULK_PACKET_SIZE, 0, 0,      // bulk OUT
        7, 0x05, (uint8_t)(0x80 | (ep + 1)), 0x02, USB_BULK_PACKET_SIZE, 0, 0,  // bulk IN
    };
    if (sizeof d > room) {
        return 0;
    }
    memcpy(out, d, sizeof d);
    return sizeof d;
}

static int control(cdc_port_t *port, const usbd_class_place_t *p, const uint8_t setup[8], uint8_t *data,
                   uint16_t len) {
    if ((setup[0] & USB_SETUP_TYPE_MASK) != USB_SETUP_TYPE_CLASS) {
        return -ENOTSUP;
    }
    __atomic_store_n(&port->in_ep, (uint8_t)(0x80 | (p->first_endpoint + 1)), __ATOMIC_SEQ_CST);
    switch (setup[1]) {
        case REQ_SET_LINE_CODING:
            if (len < 7) {
                return -EINVAL;
            }
            pthread_mutex_lock(&port->lock);
            memcpy(port->line_coding, data, 7);
            pthread_mutex_unlock(&port->lock);
            return 0;
        case REQ_GET_LINE_CODING: {
            pthread_mutex_lock(&port->lock);
            uint16_t n = len < 7 ? len : 7;
            memcpy(data, port->line_coding, n);
            pthread_mutex_unlock(&port->lock);
            return n;
        }
        case REQ_SET_CONTROL_LINE_STATE:
            __atomic_store_n(&port->control_lines, setup[2], __ATOMIC_SEQ_CST);
            return 0;
        default:
            return -ENOTSUP;
    }
}

// Offers the held packet's bytes to the receiver; false while some are refused.
static bool deliver_held(uint8_t index, cdc_port_t *port) {
    usb_cdc_rx_t rx = __atomic_load_n(&port->rx, __ATOMIC_SEQ_CST);
    while (port->held_pos < port->held_len) {
        if (rx != nullptr && !rx(index, port->held[port->held_pos])) {
            return false;
        }
        port->held_pos++;  // with no receiver the bytes are dropped
    }
    return true;
}

static int transfer(uint8_t index, const usbd_class_place_t *p, uint8_t ep, uint8_t *data, uint32_t len) {
    cdc_port_t *port = &ports[index];
    uint8_t number = ep & 0x0f;
    if (number == p->first_endpoint) {
        return ep & 0x80 ? -EAGAIN : -EPIPE;  // no serial-state notifications are sent
    }
    __atomic_store_n(&port->in_ep, (uint8_t)(0x80 | number), __ATOMIC_SEQ_CST);
    if (ep & 0x80) {
        // The rest of a held packet goes in as soon as the receiver has room, also when the host sends no
        // further packet (it may be waiting for the answer to the last one): it is offered again whenever
        // the host asks for data, which a reading host does all the time.
        deliver_held(index, port);
        pthread_mutex_lock(&port->lock);
        uint32_t n = 0;
        while (n < len && port->tx_len > 0) {
            data[n++] = port->tx[port->tx_head];
            port->tx_head = (port->tx_head + 1) % TX_QUEUE_BYTES;
            port->tx_len--;
        }
        pthread_mutex_unlock(&port->lock);
        return n > 0 ? (int)n : -EAGAIN;
    }
    // A packet still held keeps the host waiting (NAK) until the receiver has taken it.
    if (!deliver_held(index, port)) {
        return -EAGAIN;
    }
    uint32_t n = len < sizeof port->held ? len : (uint32_t)sizeof port->held;
    memcpy(port->held, data, n);
    port->held_len = n;
    port->held_pos = 0;
    deliver_held(index, port);
    return (int)n;
}

static bool clear_halt(const usbd_class_place_t *p, uint8_t ep) { return true; }

static void reset(uint8_t index, bool configured) {
    cdc_port_t *port = &ports[index];
    if (!configured) {
        __atomic_store_n(&port->control_lines, 0, __ATOMIC_SEQ_CST);
    }
}

size_t usb_cdc_acm_write(uint8_t index, const uint8_t *data, size_t len) {
    cdc_port_t *port = &ports[index & 1];
    pthread_mutex_lock(&port->lock);
    size_t n = 0;
    while (n < len && port->tx_len < TX_QUEUE_BYTES) {
        port->tx[(port->tx_head + port->tx_len) % TX_QUEUE_BYTES] = data[n++];
        port->tx_len++;
    }
    pthread_mutex_unlock(&port->lock);
    uint8_t ep = __atomic_load_n(&port->in_ep, __ATOMIC_SEQ_CST);
    if (n > 0 && ep != 0) {
        usbd_class_ep_ready(ep);
    }
    return n;
}

size_t usb_cdc_acm_tx_waiting(uint8_t index) {
    cdc_port_t *port = &ports[index & 1];
    pthread_mutex_lock(&port->lock);
    size_t n = port->tx_len;
    pthread_mutex_unlock(&port->lock);
    return n;
}

void usb_cdc_acm_set_receiver(uint8_t index, usb_cdc_rx_t rx) {
    __atomic_store_n(&ports[index & 1].rx, rx, __ATOMIC_SEQ_CST);
}

bool usb_cdc_acm_dtr(uint8_t index) { return __atomic_load_n(&ports[index & 1].control_lines, __ATOMIC_SEQ_CST) & 1; }

usb_cdc_line_coding_t usb_cdc_acm_line_coding(uint8_t index) {
    cdc_port_t *port = &ports[index & 1];
    pthread_mutex_lock(&port->lock);
    const uint8_t *c = port->line_coding;
    usb_cdc_line_coding_t lc = {(uint32_t)c[0] | (uint32_t)c[1] << 8 | (uint32_t)c[2] << 16 | (uint32_t)c[3] << 24,
                                c[4], c[5], c[6]};
    pthread_mutex_unlock(&port->lock);
    return lc;
}

#define CDC_INSTANCE(n)                                                                                      \
    static int control_##n(const usbd_class_place_t *p, const uint8_t s[8], uint8_t *d, uint16_t l) {          \
        return control(&ports[n], p, s, d, l);                                                               \
    }                                                                                                        \
    static int transfer_##n(const usbd_class_place_t *p, uint8_t ep, uint8_t *d, uint32_t l) {               \
        return transfer(n, p, ep, d, l);                                                                     \
    }                                                                                                        \
    static void reset_##n(bool configured) { reset(n, configured); }                                         \
    const usbd_class_t usbd_class_cdc_acm_##n = {"cdc_acm_" #n, 2, 2, descriptors, control_##n, transfer_##n, \
                                                 clear_halt, reset_##n};
CDC_INSTANCE(0)
CDC_INSTANCE(1)
