// Diagnostic output: printk and the logging macros, both into a captured ring buffer that tests read
// and, when the host program asks for it, also onto stderr or into a file.
#pragma once
#include <stdarg.h>
#include <stddef.h>

void printk(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void vprintk(const char *fmt, va_list args);
int snprintk(char *str, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
int vsnprintk(char *str, size_t size, const char *fmt, va_list args);

#define LOG_LEVEL_NONE 0
#define LOG_LEVEL_ERR 1
#define LOG_LEVEL_WRN 2
#define LOG_LEVEL_INF 3
#define LOG_LEVEL_DBG 4
#define CONFIG_LOG_DEFAULT_LEVEL LOG_LEVEL_INF

struct log_source {
    const char *name;
    int level;  // messages above this level are dropped
};

// One line "[hh:mm:ss.mmm,uuu] <err> module: text"; the newline is added.
void z_log_printf(const struct log_source *source, int level, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

// LOG_MODULE_REGISTER(name) or LOG_MODULE_REGISTER(name, level) once per file that logs.
#define Z_LOG_MODULE_PICK(name, level, ...) \
    static const struct log_source z_log_current = {#name, (level)}
#define LOG_MODULE_REGISTER(...) Z_LOG_MODULE_PICK(__VA_ARGS__, CONFIG_LOG_DEFAULT_LEVEL, 0)
#define LOG_MODULE_DECLARE(...) Z_LOG_MODULE_PICK(__VA_ARGS__, CONFIG_LOG_DEFAULT_LEVEL, 0)

#define Z_LOG(msg_level, ...)                                        \
    do {                                                             \
        if ((msg_level) <= z_log_current.level)                      \
            z_log_printf(&z_log_current, (msg_level), __VA_ARGS__); \
    } while (0)
#define LOG_ERR(...) Z_LOG(LOG_LEVEL_ERR, __VA_ARGS__)
#define LOG_WRN(...) Z_LOG(LOG_LEVEL_WRN, __VA_ARGS__)
#define LOG_INF(...) Z_LOG(LOG_LEVEL_INF, __VA_ARGS__)
#define LOG_DBG(...) Z_LOG(LOG_LEVEL_DBG, __VA_ARGS__)

// The captured text: the newest bytes (older ones fall out when it is full), NUL-terminated.
// The pointer stays valid until the next sim_log_text() call.
const char *sim_log_text(void);
void sim_log_clear(void);
// Also write every line to a file ("-" for stderr); NULL stops that. 0, or -EIO when it cannot be opened.
int sim_log_echo_to(const char *path);
