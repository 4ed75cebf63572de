// The host folder watcher: a thread looks at the folder every few milliseconds and, while entries wait in it
// (at any depth), raises the board's host-copy interrupt; the firmware then takes them one at a time through
// the face. Entries the board refused wait untouched and are not offered again until they change.
#include "sim/host_copy.h"
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/sim_irq.h"

#define POLL_US (20 * 1000)
#define MAX_DEPTH 8
#define REFUSED_SLOTS 32
#define PATH_MAX_LEN 1024

static const char *watched;
static sim_host_copy_notify_t notify;  // atomic
// The entry handed out last: ids count up, so a stale id never names a newer entry.
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static uint32_t current_id;
static char current_path[PATH_MAX_LEN];
static sim_host_copy_kind_t current_kind;

// Entries the board refused, as they were then (a ring: the oldest is forgotten first). Under lock.
typedef struct {
    char path[PATH_MAX_LEN];
    dev_t dev;
    ino_t ino;
    off_t size;
    struct timespec mtime;
} refused_t;
static refused_t refused[REFUSED_SLOTS];
static unsigned refused_next;

static bool same_entry(const refused_t *r, const char *path, const struct stat *st) {
    return strcmp(r->path, path) == 0 && r->dev == st->st_dev && r->ino == st->st_ino && r->size == st->st_size &&
           r->mtime.tv_sec == st->st_mtim.tv_sec && r->mtime.tv_nsec == st->st_mtim.tv_nsec;
}

static bool was_refused(const char *path, const struct stat *st) {
    pthread_mutex_lock(&lock);
    bool found = false;
    for (const refused_t &r : refused) {
        found |= same_entry(&r, path, st);
    }
    pthread_mutex_unlock(&lock);
    return found;
}

static bool is_empty_folder(const char *path) {
    DIR *d = opendir(path);
    if (d == nullptr) {
        return false;
    }
    bool empty = true;
    struct dirent *e;
    while (empty && (e = readdir(d)) != nullptr) {
        empty = strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0;
    }
    closedir(d);
    return empty;
}

// The first entry waiting in the folder path (path_len bytes of a PATH_MAX_LEN buffer, extended in place
// while looking deeper, so that the board's small stack holds the walk): a file or something else at once,
// a folder once nothing in it waits any more and it is empty. Names starting with '.' are the writer's own,
// still being written. Symbolic links are not followed.
static bool find_waiting(char *path, size_t path_len, int depth, char *name, size_t name_len,
                         sim_host_copy_kind_t *kind) {
    DIR *d = opendir(path);
    if (d == nullptr) {
        return false;
    }
    bool found = false;
    struct dirent *e;
    while (!found && (e = readdir(d)) != nullptr) {
        size_t len = path_len + 1 + strlen(e->d_name);
        if (e->d_name[0] == '.' || len >= PATH_MAX_LEN) {
            continue;
        }
        snprintf(path + path_len, PATH_MAX_LEN - path_len, "/%s", e->d_name);
        const char *rel = path + strlen(watched) + 1;
        struct stat st;
        if (lstat(path, &st) == 0 && strlen(rel) < name_len) {
            bool refused_before = was_refused(path, &st);  // a refused folder's contents may still be taken
            if (S_ISDIR(st.st_mode) && depth < MAX_DEPTH && find_waiting(path, len, depth + 1, name, name_len, kind)) {
                found = true;
            } else if (!refused_before && !S_ISDIR(st.st_mode)) {
                strcpy(name, rel);
                *kind = S_ISREG(st.st_mode) ? SIM_HOST_COPY_FILE : SIM_HOST_COPY_OTHER;
                found = true;
            } else if (!refused_before && is_empty_folder(path)) {
                strcpy(name, rel);
                *kind = SIM_HOST_COPY_FOLDER;
                found = true;
            }
        }
        path[path_len] = '\0';
    }
    closedir(d);
    return found;
}

static bool next_waiting(char *name, size_t name_len, sim_host_copy_kind_t *kind) {
    char path[PATH_MAX_LEN];
    if (snprintf(path, sizeof path, "%s", watched) >= (int)sizeof path) {
        return false;
    }
    return find_waiting(path, strlen(path), 0, name, name_len, kind);
}

static void notify_isr(void *) {
    sim_host_copy_notify_t n = __atomic_load_n(&notify, __ATOMIC_SEQ_CST);
    if (n != nullptr) {
        n();
    }
}

static void *watch(void *) {
    for (;;) {
        char name[256];
        sim_host_copy_kind_t kind;
        if (__atomic_load_n(&notify, __ATOMIC_SEQ_CST) != nullptr && next_waiting(name, sizeof name, &kind)) {
            sim_irq_raise(notify_isr, nullptr);
        }
        usleep(POLL_US);
    }
}

void sim_host_copy_watch(const char *dir) {
    watched = dir;
    pthread_t t;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_create(&t, &attr, watch, nullptr);
    pthread_attr_destroy(&attr);
}

void sim_host_copy_start(sim_host_copy_notify_t n) { __atomic_store_n(&notify, n, __ATOMIC_SEQ_CST); }

bool sim_host_copy_next(char *name, size_t name_len, uint32_t *id, sim_host_copy_kind_t *kind) {
    if (watched == nullptr || !next_waiting(name, name_len, kind)) {
        return false;
    }
    pthread_mutex_lock(&lock);
    snprintf(current_path, sizeof current_path, "%s/%s", watched, name);
    current_kind = *kind;
    *id = ++current_id;
    pthread_mutex_unlock(&lock);
    return true;
}

int32_t sim_host_copy_read(uint32_t id, uint32_t offset, void *buf, uint32_t len) {
    pthread_mutex_lock(&lock);
    // Never blocks: what was a file when offered may be a FIFO by now.
    int fd = id == current_id && current_kind == SIM_HOST_COPY_FILE ? open(current_path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW) : -1;
    pthread_mutex_unlock(&lock);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    ssize_t n = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? pread(fd, buf, len, offset) : -1;
    close(fd);
    return n < 0 ? -1 : (int32_t)n;
}

// Under lock.
static void remember_refused(const char *path) {
    struct stat st;
    if (lstat(path, &st) != 0) {
        return;
    }
    refused_t *r = &refused[refused_next++ % REFUSED_SLOTS];
    snprintf(r->path, sizeof r->path, "%s", path);
    r->dev = st.st_dev;
    r->ino = st.st_ino;
    r->size = st.st_size;
    r->mtime = st.st_mtim;
}

void sim_host_copy_done(uint32_t id, bool copied) {
    pthread_mutex_lock(&lock);
    if (id == current_id && current_path[0] != '\0') {
        bool removed = copied && (current_kind == SIM_HOST_COPY_FOLDER ? rmdir(current_path) : unlink(current_path)) == 0;
        if (!removed) {
            // Refused, or it cannot be removed (then offering it again would copy it for ever).
            remember_refused(current_path);
        }
    }
    current_path[0] = '\0';
    pthread_mutex_unlock(&lock);
}
