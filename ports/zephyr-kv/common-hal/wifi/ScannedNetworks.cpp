// Scanning: one management scan request per 2.4 GHz channel in a fixed order, the raw results queued by
// the event handler and turned into Network objects on the interpreter's thread, in the order seen.
#include "shared-bindings/wifi/ScannedNetworks.h"
#include <string.h>
#include "platform/log.h"
#include "platform/net/net_mgmt.h"
#include "py/qnhal.h"
#include "py/runtime.h"
#include "shared-bindings/wifi/Network.h"
#include "shared-bindings/wifi/Radio.h"
#include "shared-bindings/wifi/__init__.h"
#include "supervisor/shared/background_callback.h"

LOG_MODULE_DECLARE(kv_wifi);

// Channels 1, 6 and 11 (the ones most networks use) come first, then the rest spread out.
static const uint8_t channel_order[] = {6, 1, 11, 3, 9, 13, 2, 4, 8, 12, 5, 7, 10, 14};

// Starts the next channel of the order that lies in the range; marks the scan done when none is left.
static void start_next_channel(wifi_scannednetworks_obj_t *self) {
    while (self->current_channel_index < sizeof channel_order) {
        uint8_t channel = channel_order[self->current_channel_index++];
        if (channel < self->start_channel || channel > self->end_channel) {
            continue;
        }
        struct wifi_scan_params params = {};
        params.band_chan[0].band = WIFI_FREQ_BAND_2_4_GHZ;
        params.band_chan[0].channel = channel;
        int rc = net_mgmt(NET_REQUEST_WIFI_SCAN, self->netif, &params, sizeof params);
        if (rc != 0) {
            LOG_ERR("Failed to start wifi scan %d", rc);
            self->done = true;
            self->channel_scan_in_progress = false;
            wifi_raise_zephyr_error(rc);
        }
        self->channel_scan_in_progress = true;
        return;
    }
    self->done = true;
    self->channel_scan_in_progress = false;
}

qn_obj_t common_hal_wifi_radio_start_scanning_networks(wifi_radio_obj_t *radio, uint8_t start_channel,
                                                       uint8_t stop_channel) {
    if (radio->current_scan != nullptr) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("Already scanning for wifi networks"));
    }
    if (!radio->started) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("WiFi is not enabled"));
    }
    wifi_scannednetworks_obj_t *self = qn_obj_malloc(wifi_scannednetworks_obj_t, &wifi_scannednetworks_type);
    self->current_channel_index = 0;
    k_poll_signal_init(&self->channel_done);
    k_msgq_init(&self->msgq, self->msgq_buffer, sizeof(struct wifi_scan_result), WIFI_SCAN_QUEUE_LENGTH);
    k_fifo_init(&self->fifo);
    k_poll_event_init(&self->events[0], K_POLL_TYPE_MSGQ_DATA_AVAILABLE, K_POLL_MODE_NOTIFY_ONLY, &self->msgq);
    k_poll_event_init(&self->events[1], K_POLL_TYPE_SIGNAL, K_POLL_MODE_NOTIFY_ONLY, &self->channel_done);
    self->start_channel = start_channel;
    self->end_channel = stop_channel;
    self->netif = radio->sta_netif;
    self->done = false;
    self->channel_scan_in_progress = false;
    unsigned key = irq_lock();
    radio->current_scan = self;
    irq_unlock(key);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        start_next_channel(self);
        nlr_pop();
    } else {
        key = irq_lock();
        radio->current_scan = nullptr;
        irq_unlock(key);
        nlr_jump(nlr.ret_val);
    }
    return QN_OBJ_FROM_PTR(self);
}

// The scan's own wait has no end of its own: it wakes on a result, the end of a channel or Ctrl-C. It waits
// in slices so that the background tasks go on and Ctrl-C (a pending exception) is seen.
#define SCAN_WAIT_SLICE_MS 50

qn_obj_t common_hal_wifi_scannednetworks_next(wifi_scannednetworks_obj_t *self) {
    for (;;) {
        if (self->done) {
            return QN_OBJ_NULL;
        }
        if (!k_fifo_is_empty(&self->fifo) || k_msgq_num_used_get(&self->msgq) > 0) {
            break;
        }
        self->events[0].state = K_POLL_STATE_NOT_READY;
        self->events[1].state = K_POLL_STATE_NOT_READY;
        background_callback_run_all();
        int rc = k_poll(self->events, 2, K_MSEC(SCAN_WAIT_SLICE_MS));
        if (qn_hal_is_interrupted()) {
            self->done = true;
            return QN_OBJ_NULL;
        }
        if (rc != 0) {
            continue;
        }
        if (self->events[0].state & K_POLL_STATE_MSGQ_DATA_AVAILABLE) {
            break;
        }
        if (self->events[1].state & K_POLL_STATE_SIGNALED) {
            k_poll_signal_reset(&self->channel_done);
            start_next_channel(self);
        }
    }
    struct wifi_scan_result raw;
    while (k_msgq_get(&self->msgq, &raw, K_NO_WAIT) == 0) {
        wifi_network_obj_t *net = qn_obj_malloc(wifi_network_obj_t, &wifi_network_type);
        net->scan_result = raw;
        k_fifo_put(&self->fifo, net);  // the first word, the type, becomes the FIFO's link
    }
    wifi_network_obj_t *next = (wifi_network_obj_t *)k_fifo_get(&self->fifo, K_NO_WAIT);
    if (next == nullptr) {
        return QN_OBJ_NULL;
    }
    next->base.type = &wifi_network_type;
    return QN_OBJ_FROM_PTR(next);
}

void common_hal_wifi_radio_stop_scanning_networks(wifi_radio_obj_t *radio) {
    wifi_scannednetworks_obj_t *self = radio->current_scan;
    if (self == nullptr) {
        return;
    }
    unsigned key = irq_lock();
    radio->current_scan = nullptr;
    irq_unlock(key);
    void *item;
    while ((item = k_fifo_get(&self->fifo, K_NO_WAIT)) != nullptr) {
        m_free(item);
    }
    k_msgq_purge(&self->msgq);
    self->done = true;
}
