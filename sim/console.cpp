// The simulator's console over the host terminal or a pseudo-terminal: raw mode, a reader thread, and
// the quit request. Relies on POSIX termios, pseudo-terminals, poll, threads, signals and semaphores.
#include "sim/console.h"
#include "sim/buttons.h"
#include "sim/pty.h"
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>
#if KV_SANITIZE_ADDRESS
#include <sanitizer/common_interface_defs.h>
#endif

#define CTRL_C 0x03
// Keys of the simulator's own terminal; every other byte is the board's.
#define QUIT_KEY 0x1d        // Ctrl-]: quits the simulator
#define RESET_BUTTON_KEY 0x1c  // Ctrl-\: presses the reset button
#define BOOT_BUTTON_KEY 0x1e   // Ctrl-^ (Ctrl-6): presses the boot button
// Names the pseudo-terminal's master descriptor, inherited across the exec of a simulated reset.
#define PTY_FD_ENV "KORVANE_SIM_PTY_FD"
// How long the reader waits before looking again while no program has the pseudo-terminal open.
#define PTY_IDLE_US (20 * 1000)
// How long a program that opened the pseudo-terminal is given to set it up before output reaches it.
#define PTY_SETTLE_US (200 * 1000)
#define PTY_BACKLOG_BYTES (4096)

// The pseudo-terminal's master side, or -1 when the console is the terminal.
static int pty_master = -1;
static bool detached;  // the console device reaches nothing

static struct termios saved_termios;
static volatile sig_atomic_t raw_mode_on;
static sim_console_receiver_t receiver;  // read and written with __atomic builtins
static int wanted_char = -1;             // likewise
static sem_t quit_posted;
static int quit_status = -1;  // -1 until a quit is requested; set once, with an atomic exchange
static volatile sig_atomic_t reset_requested;
// A one-shot run: the terminal keeps its modes, end of input only ends input, and Ctrl-C (SIGINT) goes
// to the board once before a second one quits.
static bool batch_mode;
static volatile bool input_ended;  // batch mode: standard input reached its end
static volatile sig_atomic_t interrupts_forwarded, interrupt_posted;

void sim_console_restore(void) {
    if (raw_mode_on) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
        raw_mode_on = 0;
    }
}

void sim_console_request_quit(int status) {
    int none = -1;
    if (__atomic_compare_exchange_n(&quit_status, &none, status, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
        sem_post(&quit_posted);
    }
}

static void deliver_byte(uint8_t byte);

void sim_console_request_reset(void) {
    reset_requested = 1;
    sem_post(&quit_posted);
}

int sim_console_wait_for_quit(void) {
    while (sem_wait(&quit_posted) != 0 && errno == EINTR) {
    }
    int status = __atomic_load_n(&quit_status, __ATOMIC_SEQ_CST);
    if (status >= 0) {
        return status;
    }
    if (reset_requested) {
        return SIM_CONSOLE_RESET;
    }
    if (interrupt_posted) {
        interrupt_posted = 0;
        deliver_byte(CTRL_C);
    }
    return SIM_CONSOLE_EVENT;
}

void sim_console_set_receiver(sim_console_receiver_t rx) { __atomic_store_n(&receiver, rx, __ATOMIC_SEQ_CST); }

void sim_console_set_wanted_char(int c) { __atomic_store_n(&wanted_char, c, __ATOMIC_SEQ_CST); }

// The slave side has been opened and closed once at creation, so the master reports a hang-up exactly
// while no program has it open.
bool sim_console_connected(void) {
    if (pty_master < 0) {
        return true;
    }
    struct pollfd p = {pty_master, 0, 0};
    return poll(&p, 1, 0) >= 0 && (p.revents & POLLHUP) == 0;
}

// Output written while no program has the pseudo-terminal open is held here (like a USB port's transmit
// queue; the excess is dropped) and sent once a program has opened it and settled: terminal programs
// flush what is waiting in the terminal itself as they open it.
static pthread_mutex_t pty_out_lock = PTHREAD_MUTEX_INITIALIZER;
static char pty_backlog[PTY_BACKLOG_BYTES];
static size_t pty_backlog_len;
static bool pty_client_served;  // a program has it open and the backlog went out to it; atomic

static void write_all(int fd, const char *data, size_t len) {
    while (len > 0) {
        ssize_t n = write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN && fd == pty_master && sim_console_connected()) {
                struct pollfd p = {pty_master, POLLOUT, 0};
                poll(&p, 1, 50);  // a connected reader is waited for, as a serial port would
                continue;
            }
            return;  // the terminal is gone; output has nowhere to go
        }
        data += n;
        len -= (size_t)n;
    }
}

static void pty_write(const char *data, size_t len) {
    pthread_mutex_lock(&pty_out_lock);
    if (!sim_console_connected()) {
        __atomic_store_n(&pty_client_served, false, __ATOMIC_SEQ_CST);
    }
    if (__atomic_load_n(&pty_client_served, __ATOMIC_SEQ_CST)) {
        write_all(pty_master, data, len);
    } else {
        size_t room = sizeof pty_backlog - pty_backlog_len;
        size_t n = len < room ? len : room;
        memcpy(pty_backlog + pty_backlog_len, data, n);
        pty_backlog_len += n;
    }
    pthread_mutex_unlock(&pty_out_lock);
}

// Reader thread: a program has just opened the pseudo-terminal.
static void pty_serve_new_client(void) {
    usleep(PTY_SETTLE_US);
    pthread_mutex_lock(&pty_out_lock);
    if (sim_console_connected()) {
        write_all(pty_master, pty_backlog, pty_backlog_len);
        pty_backlog_len = 0;
        __atomic_store_n(&pty_client_served, true, __ATOMIC_SEQ_CST);
    }
    pthread_mutex_unlock(&pty_out_lock);
}

void sim_console_detach(void) { detached = true; }

void sim_console_write(const char *data, size_t len) {
    if (detached) {
        return;
    }
    if (pty_master >= 0) {
        pty_write(data, len);
    } else {
        write_all(STDOUT_FILENO, data, len);
    }
}

// Where the wanted character stands in buf[from, n), or n.
static ssize_t find_wanted(const uint8_t *buf, ssize_t from, ssize_t n) {
    int wanted = __atomic_load_n(&wanted_char, __ATOMIC_SEQ_CST);
    while (from < n && (int)buf[from] != wanted) {
        from++;
    }
    return from;
}

// A byte the board has no room for waits (and the reader with it, so the terminal holds the rest) until the
// board has read some input, unless the wanted character comes after it in what was read.
static void deliver(const uint8_t *buf, ssize_t n) {
    for (ssize_t i = 0; i < n; i++) {
        sim_console_receiver_t rx = __atomic_load_n(&receiver, __ATOMIC_SEQ_CST);
        if (rx == nullptr) {
            if (buf[i] == CTRL_C) {
                sim_console_request_quit(0);
            }
            continue;
        }
        while (!rx(buf[i])) {
            ssize_t w = find_wanted(buf, i + 1, n);
            if (w < n) {
                i = w;
                continue;
            }
            usleep(1000);
        }
    }
}

static void deliver_byte(uint8_t byte) { deliver(&byte, 1); }

bool sim_console_input_ended(void) { return __atomic_load_n(&input_ended, __ATOMIC_SEQ_CST); }

// Programs open and close the pseudo-terminal as they like; its end of input does not end the board.
static void *read_pty_input(void *) {
    for (;;) {
        if (!sim_console_connected()) {
            __atomic_store_n(&pty_client_served, false, __ATOMIC_SEQ_CST);
            usleep(PTY_IDLE_US);
            continue;
        }
        if (!__atomic_load_n(&pty_client_served, __ATOMIC_SEQ_CST)) {
            pty_serve_new_client();
        }
        struct pollfd p = {pty_master, POLLIN, 0};
        if (poll(&p, 1, -1) < 0 || (p.revents & POLLIN) == 0) {
            continue;
        }
        uint8_t buf[64];
        ssize_t n = read(pty_master, buf, sizeof buf);
        if (n > 0) {
            deliver(buf, n);
        }
    }
}

static void *read_input(void *) {
    for (;;) {
        uint8_t buf[64];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (!batch_mode) {
                sim_console_request_quit(0);  // end of input
            } else {
                __atomic_store_n(&input_ended, true, __ATOMIC_SEQ_CST);  // the board's next look finds it
            }
            return nullptr;
        }
        ssize_t from = 0;
        for (ssize_t i = 0; i < n && !batch_mode; i++) {
            if (buf[i] != QUIT_KEY && buf[i] != RESET_BUTTON_KEY && buf[i] != BOOT_BUTTON_KEY) {
                continue;
            }
            deliver(buf + from, i - from);
            from = i + 1;
            if (buf[i] == BOOT_BUTTON_KEY) {
                sim_button_press_boot();
                continue;
            }
            // A quit or a reset ends this board's input: the rest of what was read is dropped.
            if (buf[i] == QUIT_KEY) {
                sim_console_request_quit(0);
            } else {
                sim_console_request_reset();
            }
            return nullptr;
        }
        deliver(buf + from, n - from);
    }
}

// The board's receive path takes kernel locks, so a forwarded Ctrl-C is handed over by the simulator's
// main thread (sim_console_wait_for_quit), not from the handler.
static void on_quit_signal(int sig) {
    if (sig == SIGINT && batch_mode && interrupts_forwarded == 0) {
        interrupts_forwarded = 1;
        interrupt_posted = 1;
        sem_post(&quit_posted);
        return;
    }
    sim_console_request_quit(sig == SIGINT && !batch_mode ? 0 : 128 + sig);
}

// The terminal must not stay raw after a crash: put it back, then die of the same signal.
static void on_fatal_signal(int sig) {
    sim_console_restore();
    signal(sig, SIG_DFL);
    raise(sig);
}

static void install(int sig, void (*handler)(int)) {
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sa.sa_flags = SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void sim_console_guard_thread(void) {
#if !KV_SANITIZE_ADDRESS  // the sanitizer gives every thread a signal stack itself
    static const size_t size = 64 * 1024;
    stack_t ss = {};
    ss.ss_sp = malloc(size);  // host memory: this stack is the simulator's, not the board's
    ss.ss_size = size;
    if (ss.ss_sp) {
        sigaltstack(&ss, nullptr);
    }
#endif
}

#if KV_SANITIZE_ADDRESS
static void on_sanitizer_death(void) { sim_console_restore(); }
#endif

void sim_console_init(bool batch) {
    sem_init(&quit_posted, 0, 0);
    batch_mode = batch;
    if (!batch && !detached && pty_master < 0 && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_termios) == 0) {
        struct termios raw = saved_termios;
        cfmakeraw(&raw);  // Ctrl-C arrives as a byte; output bytes pass unchanged
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
            raw_mode_on = 1;
        }
    }
    atexit(sim_console_restore);
    install(SIGINT, on_quit_signal);
    install(SIGTERM, on_quit_signal);
    install(SIGHUP, on_quit_signal);
    install(SIGQUIT, on_quit_signal);
    install(SIGABRT, on_fatal_signal);
#if KV_SANITIZE_ADDRESS
    __sanitizer_set_death_callback(on_sanitizer_death);  // the sanitizer reports faults itself
#else
    install(SIGSEGV, on_fatal_signal);
    install(SIGBUS, on_fatal_signal);
    install(SIGILL, on_fatal_signal);
    install(SIGFPE, on_fatal_signal);
#endif
}

static pthread_once_t input_once = PTHREAD_ONCE_INIT;

static void start_reader(void) {
    if (detached) {
        return;
    }
    pthread_t reader;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_create(&reader, &attr, pty_master >= 0 ? read_pty_input : read_input, nullptr);
    pthread_attr_destroy(&attr);
}

void sim_console_start_input(void) { pthread_once(&input_once, start_reader); }

// A master inherited from before a simulated reset, if the environment names one that still is.
static int inherited_pty(void) {
    const char *env = getenv(PTY_FD_ENV);
    if (env == nullptr) {
        return -1;
    }
    char *end;
    long fd = strtol(env, &end, 10);
    if (*env == '\0' || *end != '\0' || fd < 0 || fd > 1023 || fcntl((int)fd, F_GETFD) < 0 ||
        ptsname((int)fd) == nullptr) {
        return -1;
    }
    return (int)fd;
}

static int new_pty(void) {
    int fd = sim_pty_open_raw(0, 0);  // kept across exec, for the restarted board
    if (fd < 0) {
        return -1;
    }
    char value[16];
    snprintf(value, sizeof value, "%d", fd);
    setenv(PTY_FD_ENV, value, 1);
    return fd;
}

bool sim_console_use_pty(void) {
    int fd = inherited_pty();
    if (fd < 0) {
        fd = new_pty();
    }
    if (fd < 0) {
        fprintf(stderr, "korvane-sim: cannot open a pseudo-terminal: %s\n", strerror(errno));
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    pty_master = fd;
    printf("korvane-sim: console on %s\n", ptsname(fd));
    fflush(stdout);
    return true;
}
