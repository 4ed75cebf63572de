// The board's Wi-Fi chip in the simulated air: scans that report the world's access points channel by
// channel, joins that behave as each access point is told to, the DHCP server and echo replies of every
// network (its gateway and the other boards on it), all on the board's clock through delayed work. Boards on
// one PC find each other through a registry folder of leased addresses under the temporary folder.
#include <errno.h>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/hwinfo.h"
#include "platform/kernel.h"
#include "platform/net/net_hosts.h"
#include "platform/net/net_mgmt.h"
#include "platform/net/wifi_driver.h"
#include "sim/air.h"

// Times on the board's clock, in milliseconds.
#define SCAN_DWELL_MS 100         // one channel of a scan
#define JOIN_MS 250               // authentication and association with the right key
#define HANDSHAKE_FAIL_MS 1000    // a key handshake that fails
#define NOT_FOUND_MS 1500         // looking for a network on every channel in vain
#define DHCP_MS 150               // discover, offer, request, acknowledge
#define ECHO_GATEWAY_MS 2
#define ECHO_SELF_MS 1
#define ECHO_BOARD_MS 4
// At most four echoes can be in flight; a fifth is refused with -ENOBUFS until echo_reply frees a
// slot.
#define ECHO_SLOTS 4

namespace {
// wifi_driver_connect moves the station to JOINING from IDLE or from an unfinished join, join_done
// moves it on to JOINED or back to IDLE, and leave() returns it to IDLE from anywhere.
enum station_state { IDLE, JOINING, JOINED };

const sim_world_t *air;
unsigned board_index;
// Not recursive, so helpers such as leave() and registry_claim rely on the caller's hold and must
// not take it themselves.
std::mutex radio_lock;  // the state below; handlers run on the system work queue

station_state state = IDLE;
struct net_if *station_iface;
// Index into air->access_points, or -1. It can be -1 while JOINING when no network matched, but
// not in JOINED, which is why code that has checked for JOINED indexes with it directly.
int joined_ap = -1;
uint8_t join_status;
uint32_t generation;  // moves on with every change, so that stale delayed work does nothing
struct k_work_delayable join_work, dhcp_work, drop_work, scan_work;
uint8_t scan_channels[WIFI_CHANNEL_MAX];
size_t scan_count, scan_next;
bool scanning;
uint32_t scan_generation;
// The registry file of the address held. An empty string means no lease, and wifi_driver_send_echo
// tests exactly that.
char lease_path[300];
// Meaningful only while lease_path is not empty.
struct net_in_addr lease;

// One reply on its way. Both claiming a slot and freeing it through busy happen under radio_lock.
struct echo_slot {
    struct k_work_delayable work;
    bool busy;
    uint32_t generation;
    struct net_in_addr from;
    uint16_t identifier, sequence;
} echoes[ECHO_SLOTS];

// A dropping access point is present up to, but not at, its drop time: with drop_at_ms 5000 it is
// on air at 4999 and gone at 5000. The check in dropped() uses the same boundary.
bool on_air(const sim_world_access_point_t &ap) {
    return ap.behaviour != SIM_AP_ABSENT && !(ap.behaviour == SIM_AP_DROPS && k_uptime_get() >= ap.drop_at_ms);
}

uint8_t security_of(const sim_world_access_point_t &ap) {
    switch (ap.security) {
        case SIM_AP_OPEN: return WIFI_SECURITY_TYPE_NONE;
        case SIM_AP_WEP: return WIFI_SECURITY_TYPE_WEP;
        case SIM_AP_WPA: return WIFI_SECURITY_TYPE_WPA_PSK;
        case SIM_AP_WPA2: return WIFI_SECURITY_TYPE_PSK;
        case SIM_AP_WPA3: return WIFI_SECURITY_TYPE_SAE;
        default: return WIFI_SECURITY_TYPE_EAP;
    }
}

// Built on the first call and kept, so a later change of TMPDIR has no effect. Callers hold
// radio_lock, which also protects this first fill. Boards with different temporary folders do not
// see each other.
const char *registry_folder(void) {
    static char folder[256];
    if (folder[0] == '\0') {
        const char *tmp = getenv("TMPDIR");
        snprintf(folder, sizeof folder, "%s/korvane-air", tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp");
    }
    return folder;
}

void registry_path(char *out, size_t size, struct net_in_addr a) {
    snprintf(out, size, "%s/%u.%u.%u.%u", registry_folder(), a.s4_addr[0], a.s4_addr[1], a.s4_addr[2],
             a.s4_addr[3]);
}

// The live process holding an address, or 0.
pid_t registry_holder(struct net_in_addr a) {
    char path[300];
    registry_path(path, sizeof path, a);
    FILE *f = fopen(path, "r");
    if (f == nullptr) {
        return 0;
    }
    long pid = 0;
    bool read = fscanf(f, "%ld", &pid) == 1;
    fclose(f);
    // Signal 0 only tests whether the process exists. EPERM means it exists but belongs to another
    // user, so it still counts as live. A missing or unreadable file, or a dead owner, gives 0 and
    // leaves the address open to claim.
    return read && pid > 0 && (kill((pid_t)pid, 0) == 0 || errno == EPERM) ? (pid_t)pid : 0;
}

// The first address from 127.0.K.(2 + board index) on that no other live board holds, claimed for this one.
bool registry_claim(uint8_t network, struct net_in_addr *out) {
    // The result is ignored because the folder usually exists already; if it really cannot be
    // made, opening the temporary file below fails and the claim returns false.
    mkdir(registry_folder(), 0700);
    for (unsigned n = 2 + board_index; n < 255; n++) {
        struct net_in_addr a = {{127, 0, network, (uint8_t)n}};
        pid_t holder = registry_holder(a);
        if (holder != 0 && holder != getpid()) {
            continue;
        }
        char path[300], tmp[320];
        registry_path(path, sizeof path, a);
        // The process ID is written in full under a private name first, so that another board
        // never reads a half-written file under the address itself.
        snprintf(tmp, sizeof tmp, "%s.%ld", path, (long)getpid());
        FILE *f = fopen(tmp, "w");
        if (f == nullptr) {
            return false;
        }
        fprintf(f, "%ld\n", (long)getpid());
        fclose(f);
        // link() fails if the name exists, so of two boards linking the same free address only one
        // succeeds. The loser looks up the holder again and moves on to the next address if that
        // one is live.
        if (link(tmp, path) != 0) {  // taken meanwhile, or a dead board's file still there
            pid_t now = registry_holder(a);
            if (now != 0 && now != getpid()) {
                unlink(tmp);
                continue;
            }
            rename(tmp, path);
        }
        // Removes the private name after a link; after a rename it is already gone and this call
        // does nothing.
        unlink(tmp);
        snprintf(lease_path, sizeof lease_path, "%s", path);
        *out = a;
        return true;
    }
    return false;
}

// Called with radio_lock held.
void release_lease(void) {
    // Deleting the file lets another board claim the address, and clearing the path keeps a second
    // call from deleting a file that may by then be someone else's.
    if (lease_path[0] != '\0') {
        unlink(lease_path);
        lease_path[0] = '\0';
    }
    // Sent whether or not a lease was held, for example when a join is given up before DHCP. The
    // pointer is null until a first scan, connect or stop supplies an interface.
    if (station_iface != nullptr) {
        net_dhcpv4_lease_lost(station_iface);
    }
}

// Needs radio_lock held. Moving the generation on makes pending DHCP work and echoes stale without
// having to cancel them.
void leave(void) {
    state = IDLE;
    joined_ap = -1;
    generation++;
    release_lease();
}

void post_connect_result(struct net_if *iface, int status) {
    struct wifi_status s = {status};
    net_mgmt_event_notify_with_info(NET_EVENT_WIFI_CONNECT_RESULT, iface, &s, sizeof s);
}

void post_disconnect_result(struct net_if *iface, int reason) {
    struct wifi_status s = {reason};
    net_mgmt_event_notify_with_info(NET_EVENT_WIFI_DISCONNECT_RESULT, iface, &s, sizeof s);
}

uint32_t join_generation;
void join_done(struct k_work *) {
    std::lock_guard<std::mutex> hold(radio_lock);
    if (state != JOINING || join_generation != generation) {
        return;
    }
    // No lease needs releasing here, since one is claimed only while JOINED and leave() gives it
    // up.
    if (join_status != WIFI_STATUS_CONN_SUCCESS) {
        state = IDLE;
        joined_ap = -1;
        post_connect_result(station_iface, join_status);
        return;
    }
    state = JOINED;
    const sim_world_access_point_t &ap = air->access_points[joined_ap];
    // The deadline is absolute uptime, not a delay from now. With drop_at_ms 5000, a join begun at
    // 4900 still finds the network and succeeds at 5150, when the drop is already due.
    if (ap.behaviour == SIM_AP_DROPS) {
        k_work_reschedule(&drop_work, K_TIMEOUT_ABS_MS(ap.drop_at_ms));
    }
    post_connect_result(station_iface, WIFI_STATUS_CONN_SUCCESS);
}

void dropped(struct k_work *) {
    std::lock_guard<std::mutex> hold(radio_lock);
    // Drop work is not cancelled on leaving, so it can fire during a later connection. Instead of
    // a generation it checks the current access point: one that does not drop, or drops later, is
    // left alone.
    if (state != JOINED || joined_ap < 0 || air->access_points[joined_ap].behaviour != SIM_AP_DROPS ||
        k_uptime_get() < air->access_points[joined_ap].drop_at_ms) {
        return;
    }
    // Leaving first means the lost lease is announced before the disconnect result.
    leave();
    post_disconnect_result(station_iface, WIFI_REASON_DISCONN_AP_LEAVING);
}

// The generation in which DHCP was last requested. It stops a request made on one connection from
// binding an address on the next, where the state may be JOINED again.
uint32_t dhcp_generation;
void dhcp_done(struct k_work *) {
    std::lock_guard<std::mutex> hold(radio_lock);
    if (state != JOINED || dhcp_generation != generation) {
        return;
    }
    uint8_t network = air->access_points[joined_ap].network;
    struct net_in_addr addr;
    if (!registry_claim(network, &addr)) {
        return;  // no free address on this network: the client goes on waiting, as with a full pool
    }
    lease = addr;
    net_dhcpv4_lease_bound(station_iface, addr, net_in_addr{{255, 255, 255, 0}}, net_in_addr{{127, 0, network, 1}});
}

void scan_step(struct k_work *) {
    std::lock_guard<std::mutex> hold(radio_lock);
    if (!scanning || scan_generation != generation) {
        return;
    }
    // Each run reports one channel at the end of its dwell, then queues the next. A scan of all 14
    // channels therefore takes about 1400 ms, with results arriving along the way.
    uint8_t channel = scan_channels[scan_next++];
    for (size_t i = 0; i < air->n_access_points; i++) {
        const sim_world_access_point_t &ap = air->access_points[i];
        if (ap.channel != channel || !on_air(ap)) {
            continue;
        }
        struct wifi_scan_result r = {};
        r.ssid_length = (uint8_t)strlen(ap.ssid);
        memcpy(r.ssid, ap.ssid, r.ssid_length);
        r.band = WIFI_FREQ_BAND_2_4_GHZ;
        r.channel = ap.channel;
        r.security = security_of(ap);
        r.mfp = WIFI_MFP_OPTIONAL;
        r.rssi = ap.rssi;
        memcpy(r.mac, ap.bssid, 6);
        r.mac_length = 6;
        net_mgmt_event_notify_with_info(NET_EVENT_WIFI_SCAN_RESULT, station_iface, &r, sizeof r);
    }
    if (scan_next < scan_count) {
        k_work_reschedule(&scan_work, K_MSEC(SCAN_DWELL_MS));
        return;
    }
    scanning = false;
    net_mgmt_event_notify(NET_EVENT_WIFI_SCAN_DONE, station_iface);
}

void echo_reply(struct k_work *work) {
    echo_slot *slot = CONTAINER_OF(k_work_delayable_from_work(work), echo_slot, work);
    struct net_in_addr from;
    uint16_t identifier, sequence;
    {
        std::lock_guard<std::mutex> hold(radio_lock);
        // Freed before the staleness check, so that an echo from an earlier connection does not
        // keep its slot for good.
        slot->busy = false;
        if (slot->generation != generation || state != JOINED) {
            return;
        }
        from = slot->from;
        identifier = slot->identifier;
        sequence = slot->sequence;
    }
    // Delivered after radio_lock is released, from copies, because the slot may already be in use
    // again and a receiver that sends its next echo from here would otherwise deadlock.
    net_icmp_echo_reply_received(station_iface, from, identifier, sequence);
}

// Entry points that schedule work call this first. Running the initialisation again could disturb
// items already queued, hence the once flag.
void init_work_once(void) {
    static std::once_flag once;
    std::call_once(once, [] {
        k_work_init_delayable(&join_work, join_done);
        k_work_init_delayable(&dhcp_work, dhcp_done);
        k_work_init_delayable(&drop_work, dropped);
        k_work_init_delayable(&scan_work, scan_step);
        for (echo_slot &s : echoes) {
            k_work_init_delayable(&s.work, echo_reply);
        }
    });
}

// A passphrase matches exactly; a key of 64 hex digits matches in either case.
bool key_matches(const char *password, const uint8_t *psk, size_t len) {
    // Checking the length first keeps the comparison within both buffers, as the key comes with a
    // length rather than a terminator.
    if (strlen(password) != len) {
        return false;
    }
    return len == 64 ? strncasecmp(password, (const char *)psk, len) == 0 : memcmp(password, psk, len) == 0;
}

bool matches(const sim_world_access_point_t &ap, const struct wifi_connect_req_params *p) {
    // Security is compared only as open or secured: a request for WPA2 also matches a WPA3 network
    // of the same name, and the key then decides the outcome.
    return strlen(ap.ssid) == p->ssid_length && memcmp(ap.ssid, p->ssid, p->ssid_length) == 0 &&
           (p->channel == WIFI_CHANNEL_ANY || p->channel == 0 || p->channel == ap.channel) &&
           (!p->bssid_given || memcmp(p->bssid, ap.bssid, 6) == 0) && on_air(ap) &&
           // a key is offered only to a secured network, and a secured one needs a key
           ((p->security == WIFI_SECURITY_TYPE_NONE) == (ap.security == SIM_AP_OPEN));
}
}  // namespace

void sim_air_start(const sim_world_t *world) {
    // Keeps the pointer, not a copy, so the world must outlive the radio. No lock is taken, so set
    // it before the radio is used.
    air = world;
}

void sim_air_set_board_index(unsigned index) {
    board_index = index;
    uint8_t id[32];
    ssize_t n = hwinfo_get_device_id(id, sizeof id);
    if (n > 0) {
        // Gives boards on one PC different IDs. The last byte wraps, so 0xFE with index 3 becomes
        // 0x01. Each call adds to the current ID, so a second call would shift it again.
        id[n - 1] = (uint8_t)(id[n - 1] + index);
        sim_hwinfo_set_device_id(id, (size_t)n);
    }
}

// Raspberry Pi's prefix, then the last three bytes of the board's unique ID.
void wifi_driver_get_mac(uint8_t mac[WIFI_MAC_ADDR_LEN]) {
    // Zeroed so that an ID shorter than eight bytes yields zeros in the address rather than stray
    // memory.
    uint8_t id[8] = {};
    hwinfo_get_device_id(id, sizeof id);
    const uint8_t m[6] = {0x28, 0xcd, 0xc1, id[5], id[6], id[7]};
    memcpy(mac, m, 6);
}

int wifi_driver_scan(struct net_if *iface, const struct wifi_scan_params *params) {
    init_work_once();
    std::lock_guard<std::mutex> hold(radio_lock);
    if (scanning) {
        return -EBUSY;
    }
    station_iface = iface;
    scan_count = 0;
    // The list ends at the first zero channel. Entries of other bands or above channel 14 are
    // skipped, not refused.
    for (const wifi_band_channel &bc : params->band_chan) {
        if (bc.channel == 0) {
            break;
        }
        if (bc.band == WIFI_FREQ_BAND_2_4_GHZ && bc.channel <= 14) {
            scan_channels[scan_count++] = bc.channel;
        }
    }
    // An empty list asks for every channel.
    if (params->band_chan[0].channel == 0) {
        for (uint8_t c = 1; c <= 14; c++) {
            scan_channels[scan_count++] = c;
        }
    }
    // Channels were named but none can be scanned, for example only 5 GHz ones. Returning before
    // scanning is set leaves the next request free to start.
    if (scan_count == 0) {
        return -EINVAL;
    }
    scan_next = 0;
    scanning = true;
    // A scan records the generation without moving it on, so scanning while connected leaves
    // pending DHCP work and echoes valid.
    scan_generation = generation;
    k_work_reschedule(&scan_work, K_MSEC(SCAN_DWELL_MS));
    return 0;
}

// A join while another is still under way abandons that one, as a supplicant does when a new network is
// chosen; only a finished join makes a second one "already" connected.
int wifi_driver_connect(struct net_if *iface, const struct wifi_connect_req_params *params) {
    init_work_once();
    std::lock_guard<std::mutex> hold(radio_lock);
    if (state == JOINED) {
        return -EALREADY;
    }
    station_iface = iface;
    generation++;
    scanning = false;
    int found = -1;
    // The strongest matching signal wins, so -40 beats -70, and the first listed wins a tie.
    // Without a world nothing matches.
    for (size_t i = 0; air != nullptr && i < air->n_access_points; i++) {
        if (matches(air->access_points[i], params) &&
            (found < 0 || air->access_points[i].rssi > air->access_points[found].rssi)) {
            found = (int)i;
        }
    }
    state = JOINING;
    join_generation = generation;
    joined_ap = found;
    if (found < 0) {
        // Returning 0 only means the attempt has begun; this failure arrives as a connect result
        // 1500 ms later.
        join_status = WIFI_STATUS_CONN_AP_NOT_FOUND;
        k_work_reschedule(&join_work, K_MSEC(NOT_FOUND_MS));
        return 0;
    }
    const sim_world_access_point_t &ap = air->access_points[found];
    bool key_ok = ap.security == SIM_AP_OPEN || key_matches(ap.password, params->psk, params->psk_length);
    if (ap.behaviour == SIM_AP_SILENT) {
        return 0;  // never answers
    }
    if (ap.security == SIM_AP_ENTERPRISE) {
        join_status = WIFI_STATUS_CONN_FAIL;  // no EAP on this board
        k_work_reschedule(&join_work, K_MSEC(JOIN_MS));
    } else if (ap.behaviour == SIM_AP_REJECTS || !key_ok) {
        // A rejecting access point and a wrong key look the same to the caller: same status, same
        // delay.
        join_status = WIFI_STATUS_CONN_WRONG_PASSWORD;
        k_work_reschedule(&join_work, K_MSEC(HANDSHAKE_FAIL_MS));
    } else {
        join_status = WIFI_STATUS_CONN_SUCCESS;
        k_work_reschedule(&join_work, K_MSEC(JOIN_MS));
    }
    return 0;
}

int wifi_driver_disconnect(struct net_if *iface) {
    std::lock_guard<std::mutex> hold(radio_lock);
    if (state == IDLE) {
        return -EALREADY;
    }
    leave();
    post_disconnect_result(iface, WIFI_REASON_DISCONN_USER_REQUEST);
    return 0;
}

int wifi_driver_iface_status(struct net_if *iface, struct wifi_iface_status *status) {
    std::lock_guard<std::mutex> hold(radio_lock);
    *status = {};
    // Scanning shows up in the status only while idle; during a join or a connection that state
    // takes precedence.
    if (state == IDLE) {
        status->state = scanning ? WIFI_STATE_SCANNING : WIFI_STATE_DISCONNECTED;
        return 0;
    }
    if (state == JOINING) {
        status->state = WIFI_STATE_ASSOCIATING;
        return 0;
    }
    const sim_world_access_point_t &ap = air->access_points[joined_ap];
    status->state = WIFI_STATE_COMPLETED;
    status->ssid_len = (uint8_t)strlen(ap.ssid);
    memcpy(status->ssid, ap.ssid, status->ssid_len);
    memcpy(status->bssid, ap.bssid, 6);
    status->band = WIFI_FREQ_BAND_2_4_GHZ;
    status->channel = ap.channel;
    status->security = security_of(ap);
    status->mfp = WIFI_MFP_OPTIONAL;
    status->rssi = ap.rssi;
    return 0;
}

void wifi_driver_stop(struct net_if *iface) {
    std::lock_guard<std::mutex> hold(radio_lock);
    scanning = false;
    // Set before leave() so that the lost lease is reported on this interface. Unlike a
    // disconnect, stopping works in any state and posts no disconnect result.
    station_iface = iface;
    leave();
}

int wifi_driver_dhcp_request(struct net_if *iface) {
    init_work_once();
    std::lock_guard<std::mutex> hold(radio_lock);
    if (state != JOINED) {
        return -ENOTCONN;
    }
    dhcp_generation = generation;
    // A repeated request restarts the 150 ms wait instead of queuing a second exchange.
    k_work_reschedule(&dhcp_work, K_MSEC(DHCP_MS));
    return 0;
}

int wifi_driver_send_echo(struct net_if *iface, struct net_in_addr dst, uint16_t identifier, uint16_t sequence) {
    init_work_once();
    std::lock_guard<std::mutex> hold(radio_lock);
    if (state != JOINED || lease_path[0] == '\0') {
        return -ENOTCONN;
    }
    uint8_t network = air->access_points[joined_ap].network;
    // Compared as a host-order number: on network 3 the gateway is 0x7f000001 | 0x300 =
    // 0x7f000301, or 127.0.3.1. The registry file is read last, and only for addresses on the
    // joined network.
    uint32_t to = net_in_addr_to_u32(&dst);
    int ms;
    if (to == net_in_addr_to_u32(&lease)) {
        ms = ECHO_SELF_MS;
    } else if (to == (0x7f000001u | (uint32_t)network << 8)) {
        ms = ECHO_GATEWAY_MS;
    } else if ((to >> 8) == (0x7f0000u | network) && registry_holder(dst) != 0) {
        ms = ECHO_BOARD_MS;
    } else {
        return 0;  // sent into the air; nobody answers
    }
    // Only destinations that will answer reach this point, so unanswered echoes use up no slot.
    for (echo_slot &s : echoes) {
        if (!s.busy) {
            s.busy = true;
            s.generation = generation;
            s.from = dst;
            s.identifier = identifier;
            s.sequence = sequence;
            k_work_reschedule(&s.work, K_MSEC(ms));
            return 0;
        }
    }
    return -ENOBUFS;
}

bool net_hosts_lookup(const char *name, struct net_in_addr *addr) {
    // Letter case is ignored, as in DNS, and the first match wins. On a miss addr is left
    // untouched.
    for (size_t i = 0; air != nullptr && i < air->n_hosts; i++) {
        if (strcasecmp(air->hosts[i].name, name) == 0) {
            memcpy(addr->s4_addr, air->hosts[i].address, 4);
            return true;
        }
    }
    return false;
}
