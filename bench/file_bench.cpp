// File write and read throughput on the simulated flash through the VFS file objects, with flash erases per
// MiB beside the ideal (one per 4 KiB page). Usage: file_bench [KiB]. Relies on the flash chip and the VFS.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <chrono>
#include "extmod/vfs.h"
#include "py/interpreter.h"
#include "py/qnstate.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "sim/flash.h"
#include "sim/sim_options.h"
#include "supervisor/shared/filesystem.h"

// Measures sequential writing and reading of one file on the simulated flash, first on blank flash
// and then, for three chunk sizes, over flash that already holds data. main picks an image path,
// opens the flash, starts an interpreter on the fixed buffers below, and calls run inside one nlr
// handler, because VFS calls and allocations report failure by jumping. run sets up the
// filesystem, writes, flushes, reads back and prints one result line.
extern "C" void *__libc_stack_end;

alignas(16) static byte heap[64 * 1024];
alignas(16) static byte pystack[2048];

static double now_s(void) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static qn_obj_t open_file(const char *path, const char *mode) {
    qn_obj_t args[2] = {qn_obj_new_str_from_cstr(path), qn_obj_new_str_from_cstr(mode)};
    return qn_vfs_open(2, args, nullptr);
}

static void run(const char *what, size_t chunk, size_t total) {
    filesystem_init(true, true);
    // Settles the new filesystem's own writes first, so that the counters reset below cover the
    // benchmark file alone.
    filesystem_flush();
    sim_flash_reset_stats(sim_flash_board());
    byte *buf = (byte *)m_malloc(chunk);
    for (size_t i = 0; i < chunk; i++) {
        buf[i] = (byte)(i * 31 + 7);
    }
    double t0 = now_s();
    qn_obj_t f = open_file("/bench.bin", "wb");
    for (size_t done = 0; done < total; done += chunk) {
        qn_stream_write(f, buf, chunk, QN_STREAM_RW_WRITE);
    }
    qn_stream_close(f);
    // Kept inside the timed span: data still waiting in a cache counts as write time, and its
    // erases are in the total read below.
    filesystem_flush();
    double t1 = now_s();
    uint32_t erases = sim_flash_board()->stats.erases;
    qn_obj_t r = open_file("/bench.bin", "rb");
    size_t got = 0;
    for (;;) {
        int err;
        qn_uint_t n = qn_stream_rw(r, buf, chunk, &err, QN_STREAM_RW_READ);
        got += n;
        // Only a short read ends the loop, so a file that is an exact multiple of chunk costs one
        // more read, returning 0.
        if (n < chunk) {
            break;
        }
    }
    qn_stream_close(r);
    double t2 = now_s();
    double mib = (double)total / (1024.0 * 1024.0);
    printf("%-10s chunk %5zu B: write %7.2f MiB/s, read %7.2f MiB/s, erases %5.0f per MiB (ideal 256)%s\n",
           what, chunk, mib / (t1 - t0), (double)got / (1024.0 * 1024.0) / (t2 - t1), erases / mib,
           got == total ? "" : "  [short read]");
    m_free(buf);
}

int main(int argc, char **argv) {
    char path[] = "/tmp/kv_bench_XXXXXX";
    int fd = mkstemp(path);
    close(fd);
    // mkstemp serves only to find an unused name; the empty file goes away so that the flash is
    // opened with no image there.
    unlink(path);
    sim_options.image_path = path;
    if (sim_flash_board_open() != 0) {
        fprintf(stderr, "file_bench: cannot open the flash image\n");
        return 1;
    }
    qn_interp_config_t config = {.parts = QN_INTERP_FULL, .clear_state = true,
                                 .stack_top = __libc_stack_end, .stack_limit = KORVY_STACK_SIZE,
                                 .heap = heap, .heap_size = sizeof(heap),
                                 .pystack = pystack, .pystack_size = sizeof(pystack)};
    qn_interp_start(&config);
    // The default of 1 MiB is a multiple of 512, 4096 and 16384, which run expects because it
    // writes whole chunks only.
    size_t total = argc > 1 ? (size_t)atoi(argv[1]) * 1024 : 1024 * 1024;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        // Onto never-written flash, blocks are programmed without erasing; after that, every run
        // overwrites flash that holds earlier data.
        run("blank", 4096, total);
        for (size_t chunk : {512u, 4096u, 16384u}) {
            run("overwrite", chunk, total);
        }
        nlr_pop();
    } else {
        qn_obj_print_exception(&qn_plat_print, (qn_obj_t)nlr.ret_val);
    }
    unlink(path);
    return 0;
}
