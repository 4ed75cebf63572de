// The simulator's console over the host terminal: raw mode, a reader thread, and the quit request.
// Relies on POSIX termios, threads, signals and semaphores.
#include "sim/console.h"
#include <errno.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>
#if KV_SANITIZE_ADDRESS
#include <sanitizer/common_interface_defs.h>
#endif

#define CTRL_C 0x03

static struct termios saved_termios;
static volatile sig_atomic_t raw_mode_on;
static sim_console_receiver_t receiver;  // read and written with __atomic builtins
static sem_t quit_posted;
static int quit_status = -1;  // -1 until a quit is requested; set once, with an atomic exchange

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

int sim_console_wait_for_quit(void) {
    while (sem_wait(&quit_posted) != 0 && errno == EINTR) {
    }
    return __atomic_load_n(&quit_status, __ATOMIC_SEQ_CST);
}

void sim_console_set_receiver(sim_console_receiver_t rx) { __atomic_store_n(&receiver, rx, __ATOMIC_SEQ_CST); }

void sim_console_write(const char *data, size_t len) {
    while (len > 0) {
        ssize_t n = write(STDOUT_FILENO, data, len);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // the terminal is gone; output has nowhere to go
        }
        data += n;
        len -= (size_t)n;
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
            sim_console_request_quit(0);  // end of input
            return nullptr;
        }
        for (ssize_t i = 0; i < n; i++) {
            sim_console_receiver_t rx = __atomic_load_n(&receiver, __ATOMIC_SEQ_CST);
            if (rx) {
                rx(buf[i]);
            } else if (buf[i] == CTRL_C) {
                sim_console_request_quit(0);
            }
        }
    }
}

static void on_quit_signal(int sig) { sim_console_request_quit(sig == SIGINT ? 0 : 128 + sig); }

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

void sim_console_init(void) {
    sem_init(&quit_posted, 0, 0);
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_termios) == 0) {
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
    pthread_t reader;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_create(&reader, &attr, read_input, nullptr);
    pthread_attr_destroy(&attr);
}

void sim_console_start_input(void) { pthread_once(&input_once, start_reader); }
