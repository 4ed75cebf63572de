// Test media for the FAT library: a RAM disk (optionally loaded from / saved to a host image file)
// with write protection, failure injection and helpers for files on a mounted volume.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/fatfs/ff.h"

struct RamDisk {
    std::vector<uint8_t> data;
    bool protect = false;
    bool noinit = false;
    long fail_reads_after = -1;   // successful reads left before every read fails; -1 = never
    long fail_writes_after = -1;
    uint32_t block_size = 1;      // answer to GET_BLOCK_SIZE
    uint32_t reads = 0;
    uint32_t writes = 0;
    bool track_writes = false;
    std::vector<uint32_t> written;  // sectors written, when track_writes is set

    explicit RamDisk(uint32_t sectors = 0) : data((size_t)sectors * 512, 0) {}
    uint32_t sectors() const { return (uint32_t)(data.size() / 512); }
    bool save(const std::string &path) const;
    bool load(const std::string &path);
};

// The FAT clock the tests see.
extern DWORD test_fattime;
DWORD fat_time(int year, int month, int day, int hour, int minute, int second);

// Whole-file helpers; they fail the current test on any error other than the one expected.
FRESULT write_file(FATFS *fs, const char *path, const std::string &content, BYTE mode = FA_WRITE | FA_CREATE_ALWAYS);
std::string read_file(FATFS *fs, const char *path, FRESULT *res = nullptr);
// Names in a directory, sorted, directories marked with a trailing '/'.
std::vector<std::string> list_dir(FATFS *fs, const char *path);

// A scratch file path under the test's temporary directory.
std::string temp_path(const std::string &name);
// Runs a shell command; returns its exit status and puts its output in out.
int run_command(const std::string &cmd, std::string *out = nullptr);
