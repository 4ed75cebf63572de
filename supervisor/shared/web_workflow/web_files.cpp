// File requests of the web workflow.
#include "supervisor/shared/web_workflow/web_files.h"
#include <stdio.h>
#include <string.h>
#include "platform/errno_codes.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/workflow.h"
#include "supervisor/shared/web_workflow/web_path.h"

#define PIECE 64  // file bytes move through a buffer of this size both ways
#define TEMP_NAME ".kvput.tmp"

namespace {
// The upload (or the discarding of a refused body) in progress; one request is served at a time.
struct body_state {
    bool pending;
    bool discard;           // read and drop; then answer `status`
    const char *status;     // the answer once a discarded body is gone
    _request request;       // the head it belongs to (for the answer's headers)
    size_t remaining;
    fs_user_mount_t *vfs;
    bool locked;
    bool is_new;
    supervisor_vfs_file_t file;
    char temp_path[256];
    char path[256];
};
body_state body;
}  // namespace

static supervisor_vfs_t *as_supervisor_vfs(fs_user_mount_t *vfs) {
    return (supervisor_vfs_t *)vfs;
}

bool web_files_writable(fs_user_mount_t *vfs) {
    if (!filesystem_lock(vfs)) {
        return false;
    }
    filesystem_unlock(vfs);
    return true;
}

void web_files_volume_figures(fs_user_mount_t *vfs, char *out, size_t size) {
    DWORD free_clusters = 0;
    if (f_getfree(&vfs->fatfs, &free_clusters) != FR_OK) {
        free_clusters = 0;
    }
    snprintf(out, size, "\"free\": %u, \"total\": %u, \"block_size\": %u, \"writable\": %s",
             (unsigned)free_clusters, (unsigned)(vfs->fatfs.n_fatent - 2), (unsigned)(vfs->fatfs.csize * 512u),
             web_files_writable(vfs) ? "true" : "false");
}

// The request's path below /fs, decoded, without a final "/" (except for "/" itself). False for a
// path that cannot be decoded safely.
static bool file_path(const char *encoded, char *out, size_t size, bool *is_dir) {
    if (!web_path_decode(encoded, out, size) || out[0] != '/') {
        return false;
    }
    size_t len = strlen(out);
    *is_dir = out[len - 1] == '/';
    if (*is_dir && len > 1) {
        out[len - 1] = '\0';
    }
    return true;
}

// The native FAT mount holding path, with the path below it; NULL when there is none.
static fs_user_mount_t *native_mount(const char *path, const char **under) {
    fs_user_mount_t *vfs = filesystem_for_path(path, under);
    return supervisor_vfs_supported(as_supervisor_vfs(vfs)) ? vfs : NULL;
}

static const char *content_type(const char *path) {
    const char *dot = strrchr(path, '.');
    if (dot == NULL || strchr(dot, '/') != NULL) {
        return "Content-Type:application/octet-stream\r\n";
    }
    if (strcmp(dot, ".txt") == 0 || strcmp(dot, ".py") == 0 || strcmp(dot, ".toml") == 0) {
        return "Content-Type:text/plain;charset=UTF-8\r\n";
    }
    if (strcmp(dot, ".js") == 0) {
        return "Content-Type:text/javascript;charset=UTF-8\r\n";
    }
    if (strcmp(dot, ".html") == 0) {
        return "Content-Type:text/html;charset=UTF-8\r\n";
    }
    if (strcmp(dot, ".json") == 0) {
        return "Content-Type:application/json;charset=UTF-8\r\n";
    }
    return "Content-Type:application/octet-stream\r\n";
}

static void send_modified(web_sink_t *sink, uint64_t ns) {
    char text[48];
    uint64_t seconds = ns / 1000000000u;
    uint32_t fraction = (uint32_t)(ns % 1000000000u);
    if (seconds > 0) {
        snprintf(text, sizeof text, "\"modified_ns\": %llu%09u, ", (unsigned long long)seconds, (unsigned)fraction);
    } else {
        snprintf(text, sizeof text, "\"modified_ns\": %u, ", (unsigned)fraction);
    }
    web_json_chunk_str(sink, text);
}

static web_outcome_t list_directory(const _request *r, web_connection_t *c, fs_user_mount_t *vfs, const char *path) {
    supervisor_vfs_dir_t dir;
    char name[256];
    bool is_dir = false;
    uint32_t size = 0;
    uint64_t mtime_ns = 0;
    if (supervisor_vfs_opendir(as_supervisor_vfs(vfs), path, &dir) != FR_OK) {
        web_reply_status(&c->sink, r, WEB_STATUS_NOT_FOUND);
        return WEB_ANSWERED;
    }
    if (supervisor_vfs_readdir(&dir, name, sizeof name, &is_dir, &size, &mtime_ns) != FR_OK) {
        supervisor_vfs_closedir(&dir);
        web_reply_status(&c->sink, r, WEB_STATUS_NOT_FOUND);
        return WEB_ANSWERED;
    }
    char text[160];
    web_files_volume_figures(vfs, text, sizeof text);
    web_json_start(&c->sink, r);
    web_json_chunk_str(&c->sink, "{");
    web_json_chunk_str(&c->sink, text);
    web_json_chunk_str(&c->sink, ", \"files\": [");
    for (bool first = true; name[0] != '\0' && !c->sink.failed; first = false) {
        char escaped[256 * 6 + 1];
        web_json_escape(name, escaped, sizeof escaped);
        if (!first) {
            web_json_chunk_str(&c->sink, ",");
        }
        web_json_chunk_str(&c->sink, "{\"name\": \"");
        web_json_chunk_str(&c->sink, escaped);
        web_json_chunk_str(&c->sink, "\",");
        web_json_chunk_str(&c->sink, is_dir ? "\"directory\": true, " : "\"directory\": false, ");
        send_modified(&c->sink, mtime_ns);
        snprintf(text, sizeof text, "\"file_size\": %d }", is_dir ? 0 : (int)size);
        web_json_chunk_str(&c->sink, text);
        if (supervisor_vfs_readdir(&dir, name, sizeof name, &is_dir, &size, &mtime_ns) != FR_OK) {
            break;
        }
    }
    supervisor_vfs_closedir(&dir);
    web_json_chunk_str(&c->sink, "]}");
    web_json_end(&c->sink);
    return WEB_ANSWERED;
}

static web_outcome_t send_file(const _request *r, web_connection_t *c, fs_user_mount_t *vfs, const char *path) {
    supervisor_vfs_file_t file;
    if (supervisor_vfs_open_file(as_supervisor_vfs(vfs), path, SUPERVISOR_VFS_READ, 0, &file) != FR_OK) {
        web_reply_status(&c->sink, r, WEB_STATUS_NOT_FOUND);
        return WEB_ANSWERED;
    }
    uint32_t size = supervisor_vfs_file_size(&file);
    char text[48];
    snprintf(text, sizeof text, "Content-Length: %u\r\n", (unsigned)size);
    web_send_str(&c->sink, "HTTP/1.1 200 OK\r\n");
    web_send_str(&c->sink, text);
    web_send_str(&c->sink, content_type(path));
    web_send_cors_headers(&c->sink, r);
    web_send(&c->sink, "\r\n", 2, size == 0);
    uint32_t sent = 0;
    while (sent < size && !c->sink.failed) {
        uint8_t piece[PIECE];
        uint32_t got = 0;
        if (supervisor_vfs_read_file(&file, piece, sizeof piece, &got) != FR_OK || got == 0) {
            break;  // the answer ends short; the client sees fewer bytes than announced
        }
        sent += got;
        web_send(&c->sink, piece, got, sent >= size);
    }
    supervisor_vfs_close_file(&file);
    return WEB_ANSWERED;
}

// The answer to a file operation: ok when it worked, exists when the name was taken; NULL stands for 409
// (the volume is write-protected).
static const char *status_of(FRESULT res, const char *ok, const char *exists) {
    switch (res) {
        case FR_OK:
            return ok;
        case FR_NO_FILE:
        case FR_NO_PATH:
            return WEB_STATUS_NOT_FOUND;
        case FR_EXIST:
            return exists;
        case FR_WRITE_PROTECTED:
            return NULL;
        default:
            return WEB_STATUS_INTERNAL_ERROR;
    }
}

static void reply_with(web_connection_t *c, const _request *r, const char *status) {
    if (status == NULL) {
        web_reply_conflict(&c->sink, r);
    } else {
        web_reply_status(&c->sink, r, status);
    }
}

static web_outcome_t make_directory(const _request *r, web_connection_t *c, fs_user_mount_t *vfs, const char *path) {
    if (!filesystem_lock(vfs)) {
        web_reply_conflict(&c->sink, r);
        return WEB_ANSWERED;
    }
    FRESULT res = supervisor_workflow_mkdir_parents(as_supervisor_vfs(vfs), r->timestamp_ms * 1000000u, path);
    filesystem_unlock(vfs);
    reply_with(c, r, status_of(res, WEB_STATUS_CREATED, WEB_STATUS_NO_CONTENT));
    return res == FR_OK ? WEB_ANSWERED_RELOAD : WEB_ANSWERED;
}

// A refused upload: its body is read and dropped before the answer, so the client sees the answer
// rather than a reset connection.
static web_outcome_t discard_then(const _request *r, web_connection_t *c, const char *status) {
    body.pending = true;
    body.discard = true;
    body.status = status;
    body.request = *r;
    body.remaining = r->content_length;
    return web_files_continue(c);
}

static void release(void) {
    supervisor_vfs_close_file(&body.file);
    if (body.locked) {
        filesystem_unlock(body.vfs);
        body.locked = false;
    }
}

static web_outcome_t start_upload(const _request *r, web_connection_t *c, fs_user_mount_t *vfs, const char *path) {
    body.request = *r;
    if (!filesystem_lock(vfs)) {
        return discard_then(r, c, NULL);
    }
    body.vfs = vfs;
    body.locked = true;
    supervisor_vfs_t *svfs = as_supervisor_vfs(vfs);
    bool is_dir = false;
    FRESULT res = supervisor_vfs_stat(svfs, path, &is_dir, NULL, NULL);
    body.is_new = res != FR_OK;
    const char *slash = strrchr(path, '/');
    int n = snprintf(body.temp_path, sizeof body.temp_path, "%.*s/" TEMP_NAME, (int)(slash - path), path);
    snprintf(body.path, sizeof body.path, "%s", path);
    if (res == FR_OK && is_dir) {
        res = FR_DENIED;
    } else if (res == FR_NO_PATH || (size_t)n >= sizeof body.temp_path) {
        res = res == FR_NO_PATH ? FR_NO_PATH : FR_INVALID_NAME;
    } else {
        res = supervisor_vfs_open_file(svfs, body.temp_path, SUPERVISOR_VFS_WRITE | SUPERVISOR_VFS_CREATE_OR_TRUNCATE,
                                       r->timestamp_ms * 1000000u, &body.file);
    }
    if (res != FR_OK) {
        release();
        return discard_then(r, c, status_of(res, WEB_STATUS_INTERNAL_ERROR, WEB_STATUS_INTERNAL_ERROR));
    }
    // Room for the whole body first, so that a full drive is known before any byte is taken.
    if (f_lseek(&body.file.fp, r->content_length) != FR_OK || f_tell(&body.file.fp) != r->content_length ||
        f_lseek(&body.file.fp, 0) != FR_OK) {
        release();
        supervisor_vfs_unlink(svfs, body.temp_path);
        if (r->expect) {
            web_send_str(&c->sink, WEB_STATUS_EXPECTATION_FAILED);
            web_send(&c->sink, "\r\n", 2, true);
            return WEB_ANSWERED_RELOAD;
        }
        return discard_then(r, c, WEB_STATUS_PAYLOAD_TOO_LARGE);
    }
    if (r->expect) {
        web_send(&c->sink, "HTTP/1.1 100 Continue\r\n\r\n", 25, true);
    }
    body.pending = true;
    body.remaining = r->content_length;
    return web_files_continue(c);
}

// The whole body is in the temporary file: it takes the place of the old one.
static const char *finish_upload(void) {
    supervisor_vfs_t *svfs = as_supervisor_vfs(body.vfs);
    FRESULT res = f_truncate(&body.file.fp);
    FRESULT closed = supervisor_vfs_close_file(&body.file);
    if (res == FR_OK) {
        res = closed;
    }
    if (res == FR_OK && !body.is_new) {
        res = supervisor_vfs_unlink(svfs, body.path);
    }
    if (res == FR_OK) {
        res = supervisor_vfs_rename(svfs, body.temp_path, body.path);
    }
    if (res != FR_OK) {
        supervisor_vfs_unlink(svfs, body.temp_path);
        return WEB_STATUS_INTERNAL_ERROR;
    }
    return body.is_new ? WEB_STATUS_CREATED : WEB_STATUS_NO_CONTENT;
}

web_outcome_t web_files_continue(web_connection_t *c) {
    while (body.pending && body.remaining > 0) {
        uint8_t piece[PIECE];
        size_t want = body.remaining < sizeof piece ? body.remaining : sizeof piece;
        int got = c->recv(c, piece, want);
        if (got == -EAGAIN) {
            return WEB_BODY_PENDING;
        }
        if (got <= 0) {
            web_files_abandon();
            return WEB_ANSWERED_RELOAD;
        }
        body.remaining -= (size_t)got;
        if (!body.discard) {
            uint32_t written = 0;
            if (supervisor_vfs_write_file(&body.file, piece, (uint32_t)got, &written) != FR_OK ||
                written != (uint32_t)got) {
                // Drop the rest and answer the failure; the old file is untouched.
                release();
                supervisor_vfs_unlink(as_supervisor_vfs(body.vfs), body.temp_path);
                body.discard = true;
                body.status = WEB_STATUS_INTERNAL_ERROR;
            }
        }
    }
    if (!body.pending) {
        return WEB_ANSWERED;
    }
    body.pending = false;
    const char *status = body.discard ? body.status : finish_upload();
    release();
    reply_with(c, &body.request, status);
    return WEB_ANSWERED_RELOAD;  // every upload, whatever came of it
}

void web_files_abandon(void) {
    if (!body.pending) {
        return;
    }
    body.pending = false;
    if (!body.discard && body.file.open) {
        supervisor_vfs_close_file(&body.file);
        supervisor_vfs_unlink(as_supervisor_vfs(body.vfs), body.temp_path);
    }
    release();
}

bool web_files_body_pending(void) {
    return body.pending;
}

static web_outcome_t move_path(const _request *r, web_connection_t *c, fs_user_mount_t *vfs, const char *under) {
    char destination[256];
    bool dest_is_dir = false;
    const char *dest_under = NULL;
    if (strncmp(r->destination, "/fs/", 4) != 0 ||
        !file_path(r->destination + 3, destination, sizeof destination, &dest_is_dir)) {
        web_reply_status(&c->sink, r, WEB_STATUS_BAD_REQUEST);
        return WEB_ANSWERED;
    }
    char old_path[256];
    snprintf(old_path, sizeof old_path, "%s", under);  // the lookup below may reuse its buffer
    if (native_mount(destination, &dest_under) != vfs) {
        web_reply_status(&c->sink, r, WEB_STATUS_NOT_FOUND);
        return WEB_ANSWERED;
    }
    if (!filesystem_lock(vfs)) {
        web_reply_conflict(&c->sink, r);
        return WEB_ANSWERED;
    }
    FRESULT res = supervisor_workflow_move(as_supervisor_vfs(vfs), old_path, dest_under);
    filesystem_unlock(vfs);
    reply_with(c, r, status_of(res, WEB_STATUS_CREATED, WEB_STATUS_PRECONDITION_FAILED));
    return res == FR_OK ? WEB_ANSWERED_RELOAD : WEB_ANSWERED;
}

static web_outcome_t delete_path(const _request *r, web_connection_t *c, fs_user_mount_t *vfs, const char *path) {
    if (!filesystem_lock(vfs)) {
        web_reply_conflict(&c->sink, r);
        return WEB_ANSWERED;
    }
    FRESULT res = supervisor_workflow_delete_recursive(as_supervisor_vfs(vfs), path);
    filesystem_unlock(vfs);
    reply_with(c, r, status_of(res, WEB_STATUS_NO_CONTENT, WEB_STATUS_INTERNAL_ERROR));
    return res == FR_OK ? WEB_ANSWERED_RELOAD : WEB_ANSWERED;
}

web_outcome_t web_files_reply(const _request *r, web_connection_t *c) {
    web_files_abandon();  // a body left over from an earlier connection
    memset(&body, 0, sizeof body);
    char path[256];
    bool is_dir = false;
    if (!file_path(r->path + 3, path, sizeof path, &is_dir)) {
        web_reply_status(&c->sink, r, WEB_STATUS_BAD_REQUEST);
        return WEB_ANSWERED;
    }
    const char *under = NULL;
    fs_user_mount_t *vfs = native_mount(path, &under);
    bool put = strcmp(r->method, "PUT") == 0;
    if (vfs == NULL) {
        if (put && !is_dir) {
            return discard_then(r, c, WEB_STATUS_NOT_FOUND);
        }
        web_reply_status(&c->sink, r, WEB_STATUS_NOT_FOUND);
        return WEB_ANSWERED;
    }
    if (strcmp(r->method, "GET") == 0) {
        if (is_dir) {
            if (r->json) {
                return list_directory(r, c, vfs, under);
            }
            web_reply_status(&c->sink, r, WEB_STATUS_NOT_FOUND);  // the browser page is the router's
            return WEB_ANSWERED;
        }
        return send_file(r, c, vfs, under);
    }
    if (put) {
        return is_dir ? make_directory(r, c, vfs, under) : start_upload(r, c, vfs, under);
    }
    if (strcmp(r->method, "MOVE") == 0) {
        return move_path(r, c, vfs, under);
    }
    if (strcmp(r->method, "DELETE") == 0) {
        return delete_path(r, c, vfs, under);
    }
    web_reply_status(&c->sink, r, WEB_STATUS_METHOD_NOT_ALLOWED);
    return WEB_ANSWERED;
}
