// The drive commands (ls, cat, get, put, rm, mkdir, df, fsck) over the image's volume, mounted as the board
// mounts it: the firmware's filesystem bring-up over the simulated flash. Relies on POSIX files and folders.
#include "sim/host/drive_tool.h"
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <string>
#include <vector>
#include "sim/flash.h"
#include "sim/host/flash_image.h"
#include "sim/host/host_folder.h"
#include "sim/sim_options.h"
#include "sim/sram.h"
#include "supervisor/flash.h"
#include "supervisor/shared/filesystem.h"

// Runs one drive command from start to finish. sim_drive_main picks the command's table row,
// claims and mounts the image, leaves the volume in fs for the helpers, and calls run_command.
// That turns drive operands into absolute paths with drive_path and hands them to the helpers, of
// which get, put and rm call themselves for folders. A failure is printed where it happens and
// travels up as false, so the remaining operands still get their turn and the exit status becomes
// 1. Writing commands flush the flash before it is closed.
#define COPY_CHUNK 4096
#define MAX_DEPTH 16  // as deep as folders go on the drive and from the PC

// Set once the volume is mounted; the FAT calls below go through it, so no helper that uses it may
// run earlier.
static FATFS *fs;
// The -r option, set before run_command; get, put and rm consult it before going into a folder.
static bool recursive;

static const char *fat_error(FRESULT r) {
    switch (r) {
        case FR_NO_FILE: return "no such file on the drive";
        case FR_NO_PATH: return "no such folder on the drive";
        case FR_INVALID_NAME: return "not a name the drive can hold";
        case FR_EXIST: return "already exists on the drive";
        case FR_DENIED: return "refused: the folder is not empty, or the drive or its root folder is full";
        case FR_WRITE_PROTECTED: return "the drive is write-protected";
        case FR_DISK_ERR: return "the flash image could not be read or written";
        case FR_INT_ERR: return "the drive's structures are damaged (see drive fsck)";
        case FR_NO_FILESYSTEM: return "the image holds no drive";
        case FR_LOCKED: return "the file is in use";
        default: return "the FAT library failed";
    }
}

// Returns false in every case, so a caller can report and give up in one expression.
static bool fail(const char *path, const char *why) {
    fprintf(stderr, "korvane-sim drive: %s: %s\n", path, why);
    return false;
}

static bool fat_ok(FRESULT r, const char *path) {
    return r == FR_OK || fail(path, fat_error(r));
}

// "/a/b" for "a/b/", "/a/b" or "a//b"; the root is "/".
static std::string drive_path(const char *in) {
    std::string out = "/";
    for (const char *p = in; *p != '\0'; p++) {
        // A slash is copied only when out does not already end in one. As out starts as "/",
        // "a//b/" grows to "/a/b/", and the step after the loop drops the last slash.
        if (*p != '/' || out.back() != '/') {
            out += *p;
        }
    }
    // The size test keeps the root's only slash.
    if (out.size() > 1 && out.back() == '/') {
        out.pop_back();
    }
    return out;
}

// The result points into path, so it lasts only while that string lives unchanged. For the root it
// is an empty string.
static const char *base_name(const std::string &path) {
    size_t slash = path.find_last_of('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

static std::string join(const std::string &dir, const char *name) {
    return dir == "/" ? "/" + std::string(name) : dir + "/" + name;
}

// The root has no entry of its own; every other path is looked up.
static FRESULT drive_stat(const std::string &path, FILINFO *info) {
    if (path == "/") {
        *info = {};
        // Marking the root as a folder lets callers test AM_DIR without treating it as a special
        // case.
        info->fattrib = AM_DIR;
        return FR_OK;
    }
    return f_stat(fs, path.c_str(), info);
}

typedef struct {
    std::string name;
    bool is_dir;
    FSIZE_t size;
} entry_t;

// On a read error the names found so far stay in out although the result is false: ls and rm then
// stop, while get still copies what was listed.
static bool list_folder(const std::string &path, std::vector<entry_t> *out) {
    DIR dir;
    if (!fat_ok(f_opendir(fs, &dir, path.c_str()), path.c_str())) {
        return false;
    }
    FILINFO info;
    FRESULT r;
    // The FAT library signals the end of a folder with FR_OK and an empty name, so both are
    // tested.
    while ((r = f_readdir(&dir, &info)) == FR_OK && info.fname[0] != '\0') {
        if (strcmp(info.fname, ".") != 0 && strcmp(info.fname, "..") != 0) {
            out->push_back({info.fname, (info.fattrib & AM_DIR) != 0, info.fsize});
        }
    }
    f_closedir(&dir);
    std::sort(out->begin(), out->end(), [](const entry_t &a, const entry_t &b) { return a.name < b.name; });
    // Reports the code that ended the loop, which is FR_OK after a complete listing.
    return fat_ok(r, path.c_str());
}

static void print_entry(const entry_t &e) {
    if (e.is_dir) {
        printf("%10s  %s/\n", "<dir>", e.name.c_str());
    } else {
        printf("%10lu  %s\n", (unsigned long)e.size, e.name.c_str());
    }
}

static bool ls(const std::string &path, bool titled) {
    FILINFO info;
    if (!fat_ok(drive_stat(path, &info), path.c_str())) {
        return false;
    }
    if (!(info.fattrib & AM_DIR)) {
        print_entry({path, false, info.fsize});
        return true;
    }
    std::vector<entry_t> entries;
    if (!list_folder(path, &entries)) {
        return false;
    }
    if (titled) {
        printf("%s:\n", path.c_str());
    }
    for (const entry_t &e : entries) {
        print_entry(e);
    }
    return true;
}

// Copies a drive file to an open host descriptor.
static bool copy_out(const std::string &path, int fd, const char *host_path) {
    FIL file;
    if (!fat_ok(f_open(fs, &file, path.c_str(), FA_READ), path.c_str())) {
        return false;
    }
    // One buffer serves every call; copy_out does not call itself, so a copy in progress keeps its
    // data.
    static BYTE buf[COPY_CHUNK];
    bool ok = true;
    for (;;) {
        UINT n = 0;
        FRESULT r = f_read(&file, buf, sizeof buf, &n);
        if (r != FR_OK) {
            ok = fat_ok(r, path.c_str());
            break;
        }
        // A successful read of zero bytes is the end of the file.
        if (n == 0) {
            break;
        }
        if (write(fd, buf, n) != (ssize_t)n) {
            ok = fail(host_path, strerror(errno));
            break;
        }
    }
    f_close(&file);
    return ok;
}

// A failed lookup counts as "not a folder" and prints nothing; the message is left to the caller.
static bool is_folder(const std::string &path) {
    FILINFO info;
    return drive_stat(path, &info) == FR_OK && (info.fattrib & AM_DIR);
}

static bool host_is_folder(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

static bool get(const std::string &path, const std::string &host, int depth) {
    if (!is_folder(path)) {
        int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) {
            return fail(host.c_str(), strerror(errno));
        }
        bool ok = copy_out(path, fd, host.c_str());
        // A host write error can surface as late as close, so a failing close turns a good copy
        // into a failure.
        return close(fd) == 0 ? ok : fail(host.c_str(), strerror(errno));
    }
    if (!recursive) {
        return fail(path.c_str(), "is a folder (use -r)");
    }
    // The operand itself is depth 0, so a folder at depth 16 is still entered and one at 17 is
    // refused. Files return above and are not limited.
    if (depth > MAX_DEPTH) {
        return fail(path.c_str(), "folders nested too deeply");
    }
    // A host folder that already exists is merged into; a file of that name is an error.
    if (mkdir(host.c_str(), 0755) != 0 && !(errno == EEXIST && host_is_folder(host.c_str()))) {
        return fail(host.c_str(), strerror(errno));
    }
    std::vector<entry_t> entries;
    bool ok = list_folder(path, &entries);
    for (const entry_t &e : entries) {
        // The call stands before "&& ok" so that it runs even after an earlier failure; the other
        // order would skip the remaining entries.
        ok = get(join(path, e.name.c_str()), host + "/" + e.name, depth + 1) && ok;
    }
    return ok;
}

// Gives a copied file the PC file's modification time (FAT keeps local time, in two-second steps).
static void stamp(const std::string &path, time_t when) {
    struct tm t;
    // tm_year counts from 1900 and FAT dates begin in 1980, so an earlier time has no encoding and
    // the file is left unstamped.
    if (localtime_r(&when, &t) == nullptr || t.tm_year < 80) {
        return;
    }
    FILINFO info = {};
    // Seven bits of years since 1980, four of month, five of day: 15 March 2024 gives 44 << 9 | 3
    // << 5 | 15 = 22639.
    info.fdate = (WORD)(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
    // Five bits of hour, six of minute, five of half-seconds: 13:45:31 gives 13 << 11 | 45 << 5 |
    // 15 = 28079, which reads back as 13:45:30.
    info.ftime = (WORD)((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    f_utime(fs, path.c_str(), &info);
}

// A host file onto the drive; a failed copy leaves no partial file behind.
static bool copy_in(const char *host, const std::string &path) {
    int fd = open(host, O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        // The message is made before close, which could change errno.
        bool ok = fail(host, strerror(errno));
        if (fd >= 0) {
            close(fd);
        }
        return ok;
    }
    FIL file;
    // The host file is already open here, so an unreadable source does not empty an existing drive
    // file, as FA_CREATE_ALWAYS does.
    FRESULT r = f_open(fs, &file, path.c_str(), FA_WRITE | FA_CREATE_ALWAYS);
    if (r != FR_OK) {
        close(fd);
        return fat_ok(r, path.c_str());
    }
    static BYTE buf[COPY_CHUNK];
    bool ok = true;
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            ok = fail(host, strerror(errno));
            break;
        }
        UINT written = 0;
        if (n == 0) {
            break;
        }
        r = f_write(&file, buf, (UINT)n, &written);
        // On a full volume f_write returns FR_OK with a short count, so the count has to be
        // compared as well.
        if (r != FR_OK || written != (UINT)n) {
            ok = fail(path.c_str(), r != FR_OK ? fat_error(r) : "the drive is full");
            break;
        }
    }
    close(fd);
    // Closing writes out buffered data and the folder entry, so its result decides the copy too.
    // It is reported only if nothing failed before.
    r = f_close(&file);
    ok = ok && fat_ok(r, path.c_str());
    if (!ok) {
        // The file has to be closed before it is removed, since the library may refuse to unlink
        // an open one.
        f_unlink(fs, path.c_str());
        return false;
    }
    // Comes after f_close, which would otherwise put its own time in the entry.
    stamp(path, st.st_mtime);
    return true;
}

static bool put(const char *host, const std::string &path, int depth) {
    struct stat st;
    // stat follows symbolic links, so linked files and folders are copied as what they point to; a
    // link leading back to a parent folder ends at the depth limit.
    if (stat(host, &st) != 0) {
        return fail(host, strerror(errno));
    }
    if (S_ISREG(st.st_mode)) {
        return copy_in(host, path);
    }
    if (!S_ISDIR(st.st_mode)) {
        return fail(host, "neither a file nor a folder: not copied");
    }
    if (!recursive) {
        return fail(host, "is a folder (use -r)");
    }
    if (depth > MAX_DEPTH) {
        return fail(host, "folders nested too deeply");
    }
    FRESULT r = f_mkdir(fs, path.c_str());
    // An existing drive folder is merged into; a file of that name keeps FR_EXIST as the error.
    if (r != FR_OK && !(r == FR_EXIST && is_folder(path))) {
        return fat_ok(r, path.c_str());
    }
    std::vector<std::string> names;
    if (!host_folder_names(host, &names)) {
        return fail(host, strerror(errno));
    }
    bool ok = true;
    for (const std::string &name : names) {
        ok = put((std::string(host) + "/" + name).c_str(), join(path, name.c_str()), depth + 1) && ok;
    }
    return ok;
}

static bool rm(const std::string &path, int depth) {
    if (path == "/") {
        return fail(path.c_str(), "the root folder cannot be removed");
    }
    // Without -r a folder goes straight to f_unlink, which removes it only if it is empty.
    if (recursive && is_folder(path)) {
        if (depth > MAX_DEPTH) {
            return fail(path.c_str(), "folders nested too deeply");
        }
        // The names are collected and the folder closed before anything is removed, so the listing
        // is not read while it changes.
        std::vector<entry_t> entries;
        if (!list_folder(path, &entries)) {
            return false;
        }
        for (const entry_t &e : entries) {
            // Stops at the first failure, unlike get and put: with an entry left inside, this
            // folder could not be removed anyway.
            if (!rm(join(path, e.name.c_str()), depth + 1)) {
                return false;
            }
        }
    }
    FRESULT r = f_unlink(fs, path.c_str());
    // FR_DENIED has several causes, so the hint about -r is given only for a folder.
    if (r == FR_DENIED && !recursive && is_folder(path)) {
        return fail(path.c_str(), "the folder is not empty (use -r)");
    }
    return fat_ok(r, path.c_str());
}

static bool df(void) {
    DWORD free_clusters = 0;
    char label[24] = "";
    if (!fat_ok(f_getfree(fs, &free_clusters), "/") || !fat_ok(f_getlabel(fs, label, nullptr), "/")) {
        return false;
    }
    unsigned long cluster = (unsigned long)fs->csize * FF_SECTOR_SIZE;
    // The first two FAT entries stand for no cluster. With 4096-byte clusters, n_fatent 1002 and
    // 250 free clusters, total is 4096000 and avail 1024000, leaving 3072000 used.
    unsigned long total = (unsigned long)(fs->n_fatent - 2) * cluster, avail = free_clusters * cluster;
    static const char *const types[] = {"?", "FAT12", "FAT16", "FAT32"};
    // Types 1 to 3 index the names; 0 or a higher type prints "?".
    printf("label %s, %s, %lu-byte clusters\n", label, types[fs->fs_type <= 3 ? fs->fs_type : 0], cluster);
    printf("%lu bytes: %lu used, %lu free\n", total, total - avail, avail);
    return true;
}

// READS claims the image shared, WRITES claims it exclusively and makes sim_drive_main flush the
// flash afterwards.
typedef enum { READS, WRITES } access_t;

typedef struct {
    const char *name;
    access_t access;
    int min_operands, max_operands;  // after the command's name; -1: no limit
} command_t;

// A new row needs its own branch in run_command, whose last else runs fsck for any name not
// handled before it.
static const command_t commands[] = {
    {"ls", READS, 0, -1}, {"cat", READS, 1, -1},   {"get", READS, 1, 2},  {"put", WRITES, 1, -1},
    {"rm", WRITES, 1, -1}, {"mkdir", WRITES, 1, -1}, {"df", READS, 0, 0}, {"fsck", READS, 0, 0},
};

// args holds the n operands after the command's name. sim_drive_main has checked n against the
// table, which is why get and put read args[0] without a test.
static bool run_command(const char *name, int n, char **args) {
    bool ok = true;
    if (strcmp(name, "ls") == 0) {
        // Without operands the loop runs once, for the root.
        for (int i = 0; i < (n ? n : 1); i++) {
            ok = ls(drive_path(n ? args[i] : "/"), n > 1) && ok;
        }
    } else if (strcmp(name, "cat") == 0) {
        for (int i = 0; i < n; i++) {
            // Folders are caught first because f_open would report one as a missing file.
            ok = (is_folder(drive_path(args[i])) ? fail(args[i], "is a folder")
                                                  : copy_out(drive_path(args[i]), STDOUT_FILENO, "stdout")) && ok;
        }
    } else if (strcmp(name, "get") == 0) {
        std::string path = drive_path(args[0]);
        std::string host = n > 1 ? args[1] : base_name(path);
        // As with cp, an existing folder given as target receives the item under its own name:
        // "get a.py out" writes out/a.py. "get -r /" has no name to use, so host becomes "./" and
        // the contents land in the current folder.
        if (host.empty() || (n > 1 && host_is_folder(host.c_str()))) {
            host = (host.empty() ? "." : host) + "/" + base_name(path);
        }
        ok = path == "/" && !recursive ? fail("/", "is a folder (use -r)") : get(path, host, 0);
    } else if (strcmp(name, "put") == 0) {
        // A single operand is a source for the root; with more, the last one is the destination.
        int n_sources = n > 1 ? n - 1 : 1;
        std::string dest = drive_path(n > 1 ? args[n - 1] : "/");
        bool into = is_folder(dest);
        // Several sources need an existing folder. A single one may name a new file: "put a.py
        // lib" writes /lib/a.py if lib is a folder, otherwise a file /lib.
        if (n_sources > 1 && !into) {
            return fail(dest.c_str(), "no such folder on the drive");
        }
        for (int i = 0; i < n_sources; i++) {
            std::string source = args[i];
            // "src/" would have an empty base name; trimmed, it gives "src".
            while (source.size() > 1 && source.back() == '/') {
                source.pop_back();
            }
            // As cp does, "." (or "dir/..") names the folder itself, so its contents go into dest.
            const char *name = base_name(source);
            bool itself = strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
            ok = put(args[i], into && !itself ? join(dest, name) : dest, 0) && ok;
        }
    } else if (strcmp(name, "rm") == 0) {
        for (int i = 0; i < n; i++) {
            ok = rm(drive_path(args[i]), 0) && ok;
        }
    } else if (strcmp(name, "mkdir") == 0) {
        for (int i = 0; i < n; i++) {
            // Creates one level per operand, so a parent must exist or come earlier on the command
            // line. Unlike in put, an existing folder is an error.
            ok = fat_ok(f_mkdir(fs, drive_path(args[i]).c_str()), args[i]) && ok;
        }
    } else if (strcmp(name, "df") == 0) {
        ok = df();
    } else {
        int faults = sim_drive_check(fs);
        // The first message has no placeholder; printf ignores the extra argument.
        printf(faults == 0 ? "the drive is clean\n" : "%d faults found\n", faults);
        ok = faults == 0;
    }
    return ok;
}

// cl must hold at least one operand, the command's name.
int sim_drive_main(const sim_command_line_t *cl) {
    const char *name = cl->operands[0];
    const command_t *command = nullptr;
    for (const command_t &c : commands) {
        command = strcmp(c.name, name) == 0 ? &c : command;
    }
    int n = cl->n_operands - 1;
    if (command == nullptr) {
        fprintf(stderr, "korvane-sim: unknown drive command '%s' (see --help)\n", name);
        return SIM_EXIT_CANNOT_RUN;
    }
    if (n < command->min_operands || (command->max_operands >= 0 && n > command->max_operands)) {
        fprintf(stderr, "korvane-sim: wrong number of paths for drive %s (see --help)\n", name);
        return SIM_EXIT_CANNOT_RUN;
    }
    recursive = cl->recursive;
    const char *image = cl->image != nullptr ? cl->image : SIM_DEFAULT_IMAGE_PATH;
    sim_sram_init();  // the block device's cache comes from the board's outer heap
    // Has to precede opening the flash, as it sets the path the board's flash uses. Without
    // SIM_IMAGE_CREATE a missing image is refused, and the claim prints the reason itself.
    int status = sim_image_claim(image, command->access == READS ? SIM_IMAGE_SHARED : 0);
    if (status != 0) {
        return status;
    }
    int err = sim_flash_board_open();
    if (err != 0) {
        fprintf(stderr, "korvane-sim: cannot open the flash image '%s': %s\n", image, strerror(-err));
        return SIM_EXIT_CANNOT_RUN;
    }
    if (!filesystem_init(false, false)) {
        fprintf(stderr, "korvane-sim: the drive on '%s' cannot be mounted: its boot sector or FAT is damaged\n",
                image);
        // For fsck an unmountable drive is a result, so it exits with 1 as for faults found; for
        // the other commands it means they could not run.
        return strcmp(name, "fsck") == 0 ? 1 : SIM_EXIT_CANNOT_RUN;
    }
    fs = &filesystem_korvy()->fatfs;
    bool ok = run_command(name, n, cl->operands + 1);
    // Flushes even when the command failed, because other operands may have changed the drive. It
    // must come before the flash is closed.
    if (command->access == WRITES && !supervisor_flash_flush()) {
        ok = fail(image, "the flash image could not be written");
    }
    sim_flash_close(sim_flash_board());
    fflush(stdout);
    return ok ? 0 : 1;
}
