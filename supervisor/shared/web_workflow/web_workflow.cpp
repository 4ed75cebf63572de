// The web workflow's server: settings, the listening socket, reading request heads a byte at a time as
// they arrive, routing them, and the board's own answers under /kv/.
#include "supervisor/shared/web_workflow/web_workflow.h"
#include <stdio.h>
#include <string.h>
#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "platform/errno_codes.h"
#include "platform/hwinfo.h"
#include "platform/kernel.h"
#include "platform/net/socket.h"
#include "py/qnstate.h"
#include "shared/runtime/version.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/status_bar.h"
#include "supervisor/shared/workflow.h"
#include "supervisor/shared/web_workflow/request.h"
#include "supervisor/shared/web_workflow/web_encode.h"
#include "supervisor/shared/web_workflow/web_files.h"
#include "supervisor/shared/web_workflow/web_pages.h"
#include "supervisor/shared/web_workflow/web_send.h"
#include "supervisor/shared/web_workflow/web_serial.h"
#include "supervisor/shared/web_workflow/web_wifi.h"

// A connection that sends nothing for this long is closed: a client that stops half-way through a
// head or a body must not keep others out.
#define IDLE_TIMEOUT_MS 5000

namespace {
bool configured;  // the first start read the port and the password
int listening = -1;
int active = -1;
uint16_t web_api_port = 80;
// base64(":" + password): a password of up to 62 bytes makes at most 84 characters.
char api_password[89];
int wifi_status = -1;
_request active_request;
int64_t active_since;  // board time of the last byte on the active connection
bool request_suspended_reload;
background_callback_t workflow_callback;
bool watcher_started;
// What the status bar last showed.
bool last_enabled;
uint32_t last_ip;
int last_wifi_status = -2;
uint16_t last_port;
}  // namespace

void web_workflow_request_background(void) {
    if (listening >= 0 || active >= 0 || web_serial_connected()) {
        background_callback_add(&workflow_callback, supervisor_web_workflow_background, NULL);
    }
}

// The watcher: a thread that waits for activity on the server's sockets and then asks for a background
// pass, so a request is served as soon as it arrives rather than at the next tick. It waits again only
// once the pass has run (resume_polling), and looks at least every WATCH_MS for idle connections.
#define WATCH_MS 100
K_THREAD_STACK_DEFINE(watcher_stack, 2048);
struct k_thread watcher_thread;
struct k_sem watcher_armed;

static void watcher_main(void *, void *, void *) {
    for (;;) {
        k_sem_take(&watcher_armed, K_FOREVER);
        struct zsock_pollfd fds[3] = {{listening, ZSOCK_POLLIN, 0}, {active, ZSOCK_POLLIN, 0},
                                      {web_serial_socket(), ZSOCK_POLLIN, 0}};
        zvfs_poll(fds, 3, WATCH_MS);
        web_workflow_request_background();
    }
}

// The background pass has looked at every socket: watch them again.
static void resume_polling(void) {
    if (!watcher_started) {
        k_sem_init(&watcher_armed, 0, 1);
        k_thread_create(&watcher_thread, watcher_stack, K_THREAD_STACK_SIZEOF(watcher_stack), watcher_main, NULL,
                        NULL, NULL, K_PRIO_COOP(8), 0, K_NO_WAIT);
        k_thread_name_set(&watcher_thread, "web_watch");
        watcher_started = true;
    }
    k_sem_give(&watcher_armed);
}

static void close_socket(int *socket) {
    if (*socket >= 0) {
        zsock_close(*socket);
        *socket = -1;
    }
}

// Closing with unread bytes would reset the connection, and the client could lose the answer: what has
// arrived of the rest is read first.
static void close_active(void) {
    if (active < 0) {
        return;
    }
    uint8_t rest[64];
    for (int i = 0; i < 64 && zsock_recv(active, rest, sizeof rest, 0) > 0; i++) {
    }
    close_socket(&active);
}

static bool read_password(void) {
    char password[SETTINGS_WEB_API_PASSWORD_BUF_SIZE + 1];
    password[0] = ':';
    if (settings_get_str(SETTINGS_KEY_WEB_API_PASSWORD, password + 1, sizeof password - 1) != SETTINGS_OK ||
        password[1] == '\0') {
        return false;  // absent, too long or empty: no server
    }
    return web_base64_encode((const uint8_t *)password, strlen(password), api_password, sizeof api_password);
}

static bool open_listening(void) {
    listening = zsock_socket(NET_AF_INET, NET_SOCK_STREAM, NET_IPPROTO_TCP);
    if (listening < 0) {
        return false;
    }
    int on = 1;
    zsock_setsockopt(listening, ZSOCK_SOL_SOCKET, ZSOCK_SO_REUSEADDR, &on, sizeof on);
    struct net_sockaddr_in any = {};
    any.sin_family = NET_AF_INET;
    any.sin_port = (uint16_t)(web_api_port >> 8 | web_api_port << 8);
    if (zsock_fcntl(listening, ZVFS_F_SETFL, ZVFS_O_NONBLOCK) < 0 ||
        zsock_bind(listening, (struct net_sockaddr *)&any, sizeof any) < 0 || zsock_listen(listening, 1) < 0) {
        close_socket(&listening);
        return false;
    }
    return true;
}

// The reset reason as the board reports it is a brown-out (power-on, software and watchdog resets take
// precedence, as in microcontroller.cpu.reset_reason).
static bool reset_by_brownout(void) {
    uint32_t cause = 0;
    if (hwinfo_get_reset_cause(&cause) != 0) {
        return false;
    }
    return (cause & (RESET_POR | RESET_SOFTWARE | RESET_WATCHDOG)) == 0 && (cause & RESET_BROWNOUT) != 0;
}

bool supervisor_start_web_workflow(void) {
    char ssid[SETTINGS_WIFI_SSID_BUF_SIZE];
    char password[SETTINGS_WIFI_PASSWORD_BUF_SIZE];
    if (settings_get_str(SETTINGS_KEY_WIFI_SSID, ssid, sizeof ssid) != SETTINGS_OK || ssid[0] == '\0') {
        return false;
    }
    settings_err_t err = settings_get_str(SETTINGS_KEY_WIFI_PASSWORD, password, sizeof password);
    if (err == SETTINGS_ERR_NOT_FOUND) {
        password[0] = '\0';
    } else if (err != SETTINGS_OK) {
        return false;
    }
    if (!web_wifi_enabled()) {
        web_wifi_set_enabled(true);
    }
    wifi_status = web_wifi_connect(ssid, strlen(ssid), password, strlen(password), 8);
    supervisor_status_bar_request_update(false);
    if (wifi_status != 0) {
        web_wifi_set_enabled(false);
        return false;
    }
    if (reset_by_brownout()) {
        return false;
    }
    if (!configured) {
        qn_int_t port = 80;
        if (settings_get_int(SETTINGS_KEY_WEB_API_PORT, &port) == SETTINGS_OK && port > 0 && port <= 65535) {
            web_api_port = (uint16_t)port;
        }
        if (!read_password()) {
            return false;
        }
        configured = true;
        web_serial_init();
    }
    if (active >= 0) {
        web_files_abandon();
        close_active();
    }
    if (listening < 0 && !open_listening()) {
        return false;
    }
    resume_polling();
    return true;
}

static void end_request(bool reload) {
    web_files_abandon();
    close_active();
    request_clear(&active_request);
    if (request_suspended_reload) {
        autoreload_resume(AUTORELOAD_SUSPEND_WEB);
        request_suspended_reload = false;
    }
    if (reload) {
        autoreload_trigger();
    }
}

// An answer's pieces are gathered and sent together: one send per answer for most of them.
namespace {
uint8_t out_buffer[512];
size_t out_len;
}  // namespace

static bool send_to_active(void *, const void *data, size_t len, bool flush) {
    bool ok = true;
    if (out_len + len > sizeof out_buffer) {
        ok = web_send_raw(active, false, out_buffer, out_len);
        out_len = 0;
    }
    if (len > sizeof out_buffer) {
        ok = ok && web_send_raw(active, flush, data, len);
        return ok;
    }
    memcpy(out_buffer + out_len, data, len);
    out_len += len;
    if (flush) {
        ok = ok && web_send_raw(active, true, out_buffer, out_len);
        out_len = 0;
    }
    return ok;
}

static int recv_from_active(web_connection_t *, uint8_t *buf, size_t len) {
    ssize_t got = zsock_recv(active, buf, len, 0);
    if (got > 0) {
        active_since = k_uptime_get();
        return (int)got;
    }
    return got == 0 ? 0 : -errno;
}

static web_connection_t connection = {recv_from_active, {send_to_active, NULL, false}};

// An address word (host order) as dotted text.
static void ipv4_text(uint32_t ip, char *out, size_t size) {
    snprintf(out, size, "%u.%u.%u.%u", (unsigned)(ip >> 24), (unsigned)(ip >> 16 & 255), (unsigned)(ip >> 8 & 255),
             (unsigned)(ip & 255));
}

static void send_version(const _request *r) {
    uint8_t uid[32] = {0};
    hwinfo_get_device_id(uid, sizeof uid);
    char uid_hex[65];
    for (int i = 0; i < 32; i++) {
        snprintf(uid_hex + 2 * i, 3, "%02X", uid[i]);
    }
    char ip[NET_INET_ADDRSTRLEN];
    ipv4_text(web_wifi_ipv4_address(), ip, sizeof ip);
    char text[512];
    snprintf(text, sizeof text,
             "{\"web_api_version\": 4, \"version\": \"11.0.0-alpha.1\", \"build_date\": \"2026-09-24\", "
             "\"board_name\": \"\", \"mcu_name\": \"rp2350a\", \"board_id\": \"" KORVANE_BOARD_ID "\", "
             "\"creator_id\": 4617, \"creation_id\": 12, \"hostname\": \"\", \"port\": %u, \"UID\": \"%s\", "
             "\"ip\": \"%s\"}",
             (unsigned)web_api_port, uid_hex, ip);
    web_json_start(&connection.sink, r);
    web_json_chunk_str(&connection.sink, text);
    web_json_end(&connection.sink);
}

static void send_disk_info(const _request *r) {
    web_json_start(&connection.sink, r);
    web_json_chunk_str(&connection.sink, "[");
    bool first = true;
    for (qn_vfs_mount_t *m = QN_STATE_VM(vfs_mount_table); m != NULL; m = m->next) {
        if (!qn_obj_is_type(m->obj, &qn_fat_vfs_type)) {
            continue;
        }
        fs_user_mount_t *vfs = (fs_user_mount_t *)QN_OBJ_TO_PTR(m->obj);
        if (!supervisor_vfs_supported((supervisor_vfs_t *)vfs)) {
            continue;
        }
        char root[128];
        web_json_escape(m->str, root, sizeof root);
        char figures[160];
        web_files_volume_figures(vfs, figures, sizeof figures);
        char text[320];
        snprintf(text, sizeof text, "%s{\"root\": \"%s\", %s}", first ? "" : ", ", root, figures);
        web_json_chunk_str(&connection.sink, text);
        first = false;
    }
    web_json_chunk_str(&connection.sink, "]");
    web_json_end(&connection.sink);
}

// The upgrade to the serial WebSocket: the standard handshake, then the connection is the console's.
static void upgrade_serial(const _request *r) {
    char accept[29];
    web_websocket_accept(r->websocket_key, accept);
    web_send_str(&connection.sink, "HTTP/1.1 101 Switching Protocols\r\n");
    web_send_str(&connection.sink, "Upgrade: websocket\r\n");
    web_send_str(&connection.sink, "Connection: Upgrade\r\n");
    web_send_str(&connection.sink, "Sec-WebSocket-Accept: ");
    web_send_str(&connection.sink, accept);
    web_send(&connection.sink, "\r\n\r\n", 4, true);
    if (!connection.sink.failed) {
        web_serial_handoff(active);
        active = -1;  // no longer the server's to close
    }
}

static void send_page(const char *name) {
    web_reply_page(&connection.sink, web_page_find(name));
}

static void refuse_unauthenticated(const _request *r) {
    web_reply_unauthorized(&connection.sink, r);  // the server runs only with a password
}

static web_outcome_t api_request(const _request *r) {
    if (strcmp(r->method, "OPTIONS") == 0) {
        web_reply_access_control(&connection.sink, r);
    } else if (strcmp(r->method, "GET") != 0) {
        web_reply_status(&connection.sink, r, WEB_STATUS_METHOD_NOT_ALLOWED);
    } else if (strcmp(r->path, "/kv/devices.json") == 0) {
        web_json_start(&connection.sink, r);
        web_json_chunk_str(&connection.sink, "{\"total\": 0, \"devices\": []}");
        web_json_end(&connection.sink);
    } else if (strcmp(r->path, "/kv/version.json") == 0) {
        send_version(r);
    } else if (strcmp(r->path, "/kv/diskinfo.json") == 0) {
        send_disk_info(r);
    } else if (strcmp(r->path, "/kv/serial/") == 0) {
        if (!r->authenticated) {
            refuse_unauthenticated(r);
        } else if (r->websocket && r->websocket_key[0] != '\0') {
            upgrade_serial(r);
        } else {
            send_page("serial.html");
        }
    } else {
        web_reply_status(&connection.sink, r, WEB_STATUS_NOT_FOUND);
    }
    return WEB_ANSWERED;
}

static const struct {
    const char *path;
    const char *page;
} fixed_pages[] = {
    {"/", "welcome.html"},          {"/directory.js", "directory.js"}, {"/welcome.js", "welcome.js"},
    {"/serial.js", "serial.js"},    {"/edit.js", "edit.js"},           {"/style.css", "style.css"},
    {"/favicon.ico", "favicon.ico"},
};

// The part of a path before its query or fragment.
static bool path_is(const char *path, const char *wanted) {
    size_t n = strlen(wanted);
    return strncmp(path, wanted, n) == 0 && (path[n] == '\0' || path[n] == '?' || path[n] == '#');
}

static web_outcome_t answer(const _request *r) {
    web_sink_t *sink = &connection.sink;
    if (r->bad_content_length) {
        web_reply_status(sink, r, WEB_STATUS_BAD_REQUEST);
        return WEB_ANSWERED;
    }
    if (r->path_too_long) {
        web_reply_status(sink, r, WEB_STATUS_URI_TOO_LONG);
        return WEB_ANSWERED;
    }
    if (r->redirect) {
        web_reply_status(sink, r, WEB_STATUS_NOT_FOUND);
        return WEB_ANSWERED;
    }
    if (!request_origin_allowed(r)) {
        web_reply_status(sink, r, WEB_STATUS_FORBIDDEN);
        return WEB_ANSWERED;
    }
    if (strncmp(r->path, "/fs/", 4) == 0) {
        if (strcmp(r->method, "OPTIONS") == 0) {
            web_reply_access_control(sink, r);
            return WEB_ANSWERED;
        }
        if (!r->authenticated) {
            refuse_unauthenticated(r);
            return WEB_ANSWERED;
        }
        if (strcmp(r->method, "GET") == 0 && !r->json && path_is(r->path, "/fs/")) {
            send_page("directory.html");
            return WEB_ANSWERED;
        }
        return web_files_reply(r, &connection);
    }
    if (strncmp(r->path, "/kv/", 4) == 0) {
        return api_request(r);
    }
    if (path_is(r->path, "/edit/")) {
        if (!r->authenticated) {
            refuse_unauthenticated(r);
        } else {
            send_page("edit.html");
        }
        return WEB_ANSWERED;
    }
    if (path_is(r->path, "/code/")) {
        send_page("code.html");
        return WEB_ANSWERED;
    }
    for (const auto &p : fixed_pages) {
        if (path_is(r->path, p.path)) {
            if (strcmp(r->method, "GET") != 0) {
                web_reply_status(sink, r, WEB_STATUS_METHOD_NOT_ALLOWED);
            } else {
                send_page(p.page);
            }
            return WEB_ANSWERED;
        }
    }
    web_reply_status(sink, r, strcmp(r->method, "GET") != 0 ? WEB_STATUS_METHOD_NOT_ALLOWED : WEB_STATUS_NOT_FOUND);
    return WEB_ANSWERED;
}

static void finish(web_outcome_t outcome) {
    if (outcome != WEB_BODY_PENDING) {
        end_request(outcome == WEB_ANSWERED_RELOAD);
    }
}

// Reads what has arrived on the active connection; false when it waits for more.
static bool serve_active(void) {
    if (web_files_body_pending()) {
        finish(web_files_continue(&connection));
        return active < 0;
    }
    for (;;) {
        // The head is read a byte at a time; what has arrived is looked at in one call, and only the
        // bytes the head took are consumed, so a body stays on the connection for its handler.
        uint8_t bytes[64];
        ssize_t got = zsock_recv(active, bytes, sizeof bytes, ZSOCK_MSG_PEEK);
        if (got < 0 && errno == EAGAIN) {
            return false;
        }
        if (got <= 0) {
            end_request(false);
            return true;
        }
        active_since = k_uptime_get();
        if (!active_request.in_progress) {
            active_request.in_progress = true;
            active_request.new_socket = false;
            autoreload_suspend(AUTORELOAD_SUSPEND_WEB);
            request_suspended_reload = true;
        }
        request_feed_result_t result = REQUEST_MORE;
        ssize_t used = 0;
        while (used < got && result == REQUEST_MORE) {
            result = request_feed(&active_request, bytes[used++], api_password);
        }
        zsock_recv(active, bytes, (size_t)used, 0);
        if (result == REQUEST_NOT_IMPLEMENTED) {
            web_send_raw(active, true, WEB_STATUS_NOT_IMPLEMENTED, strlen(WEB_STATUS_NOT_IMPLEMENTED));
            end_request(false);
            return true;
        }
        if (result == REQUEST_HEAD_DONE) {
            connection.sink.failed = false;
            out_len = 0;
            finish(answer(&active_request));
            return active < 0;
        }
    }
}

static void accept_connection(void) {
    int fd = zsock_accept(listening, NULL, NULL);
    if (fd < 0) {
        if (errno == EBADF) {
            close_socket(&listening);
        }
        return;
    }
    zsock_fcntl(fd, ZVFS_F_SETFL, ZVFS_O_NONBLOCK);
    active = fd;
    request_clear(&active_request);
    active_request.new_socket = true;
    active_since = k_uptime_get();
}

void supervisor_web_workflow_background(void *) {
    for (int served = 0; served < 4; served++) {
        if (active >= 0) {
            if (!serve_active()) {
                if (k_uptime_get() - active_since > IDLE_TIMEOUT_MS) {
                    end_request(false);  // stalled: its place goes to the next client
                } else {
                    break;
                }
            }
        }
        if (active >= 0 || listening < 0) {
            break;
        }
        accept_connection();
        if (active < 0) {
            break;
        }
    }
    web_serial_background();
    resume_polling();
}

void web_workflow_status_text(char *out, size_t size) {
    uint32_t ip = web_wifi_enabled() ? web_wifi_ipv4_address() : 0;
    if (ip != 0) {
        char text[NET_INET_ADDRSTRLEN];
        ipv4_text(ip, text, sizeof text);
        if (web_api_port != 80) {
            snprintf(out, size, "%s:%u", text, (unsigned)web_api_port);
        } else {
            snprintf(out, size, "%s", text);
        }
    } else if (!web_wifi_enabled()) {
        snprintf(out, size, "Wi-Fi: off");
    } else if (wifi_status == 2 || wifi_status == 202) {
        snprintf(out, size, "Wi-Fi: Authentication failure");
    } else if (wifi_status == 0) {
        snprintf(out, size, "Wi-Fi: No IP");
    } else {
        snprintf(out, size, "Wi-Fi: %d", wifi_status);
    }
}

bool web_workflow_status_changed(void) {
    return web_wifi_enabled() != last_enabled || web_wifi_ipv4_address() != last_ip ||
           wifi_status != last_wifi_status || web_api_port != last_port;
}

void web_workflow_status_shown(void) {
    last_enabled = web_wifi_enabled();
    last_ip = web_wifi_ipv4_address();
    last_wifi_status = wifi_status;
    last_port = web_api_port;
}
