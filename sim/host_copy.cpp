// The host folder watcher: a thread looks at the folder every few milliseconds and, while files wait in it,
// raises the board's host-copy interrupt; the firmware then takes them one at a time through the face.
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

static const char *watched;
static sim_host_copy_notify_t notify;  // atomic
// The file handed out last: ids count up, so a stale id never names a newer file.
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static uint32_t current_id;
static char current_path[4096];

static void notify_isr(void *) {
    sim_host_copy_notify_t n = __atomic_load_n(&notify, __ATOMIC_SEQ_CST);
    if (n != nullptr) {
        n();
    }
}

// A regular file not hidden (names starting with '.' are the writer's own, still being written).
static bool next_waiting(char *name, size_t name_len) {
    DIR *d = opendir(watched);
    if (d == nullptr) {
        return false;
    }
    bool found = false;
    struct dirent *e;
    while (!found && (e = readdir(d)) != nullptr) {
        if (e->d_name[0] == '.') {
            continue;
        }
        char path[4096];
        struct stat st;
        snprintf(path, sizeof path, "%s/%s", watched, e->d_name);
        if (stat(path, &st) == 0 && S_ISREG(st.st_mode) && strlen(e->d_name) < name_len) {
            strcpy(name, e->d_name);
            found = true;
        }
    }
    closedir(d);
    return found;
}

static void *watch(void *) {
    for (;;) {
        char name[256];
        if (__atomic_load_n(&notify, __ATOMIC_SEQ_CST) != nullptr && next_waiting(name, sizeof name)) {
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

bool sim_host_copy_next(char *name, size_t name_len, uint32_t *id) {
    if (watched == nullptr || !next_waiting(name, name_len)) {
        return false;
    }
    pthread_mutex_lock(&lock);
    snprintf(current_path, sizeof current_path, "%s/%s", watched, name);
    *id = ++current_id;
    pthread_mutex_unlock(&lock);
    return true;
}

int32_t sim_host_copy_read(uint32_t id, uint32_t offset, void *buf, uint32_t len) {
    pthread_mutex_lock(&lock);
    int fd = id == current_id ? open(current_path, O_RDONLY | O_CLOEXEC) : -1;
    pthread_mutex_unlock(&lock);
    if (fd < 0) {
        return -1;
    }
    ssize_t n = pread(fd, buf, len, offset);
    close(fd);
    return n < 0 ? -1 : (int32_t)n;
}

void sim_host_copy_done(uint32_t id) {
    pthread_mutex_lock(&lock);
    if (id == current_id) {
        unlink(current_path);
        current_path[0] = '\0';
    }
    pthread_mutex_unlock(&lock);
}
