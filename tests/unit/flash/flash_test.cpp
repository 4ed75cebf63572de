// The simulated NOR flash (erase to 0xFF, programming only clears bits, faults, power cuts) and the
// board's flash map over it.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/flash_map.h"
#include "sim/flash.h"

// Checks the simulated chip and the flash map against one shared object, the chip returned by
// sim_flash_board(), backed by an image file in /tmp. SetUp removes any old image before opening,
// so each test starts erased, and TearDown closes the chip and deletes the file. The flash_area
// calls take no chip argument, yet they act on this same chip, so a write through an area can be
// checked by chip address with at(). Tests that close the chip to look at persistence or at
// another image open the fixture's image again before they end; the flash map test ends with it
// closed.
class SimFlash : public ::testing::Test {
protected:
    sim_flash_t *flash = sim_flash_board();
    // The process id keeps test processes running at the same time off each other's image.
    std::string path = "/tmp/kv_flash_" + std::to_string(getpid()) + ".img";

    void SetUp() override {
        unlink(path.c_str());
        ASSERT_EQ(sim_flash_open(flash, path.c_str()), 0);
    }
    void TearDown() override {
        sim_flash_close(flash);
        unlink(path.c_str());
    }
    // This is an ordinary chip read, so it would use up an armed read failure; call it only when
    // none is pending.
    uint8_t at(uint32_t addr) {
        uint8_t b = 0;
        EXPECT_EQ(sim_flash_read(flash, addr, &b, 1), 0);
        return b;
    }
};

TEST_F(SimFlash, NewImageIsErasedAndKeepsWhatIsWrittenAcrossReopen) {
    std::vector<uint8_t> all(SIM_FLASH_SIZE);
    ASSERT_EQ(sim_flash_read(flash, 0, all.data(), all.size()), 0);
    // A step just under the 4096-byte page samples every page at a shifting offset (0, 4093, then
    // 4090 of the next page) without testing all bytes.
    for (size_t i = 0; i < all.size(); i += 4093) {
        ASSERT_EQ(all[i], 0xFF) << i;
    }
    ASSERT_EQ(sim_flash_program(flash, 0x181000, "korvy", 5), 0);
    sim_flash_close(flash);
    ASSERT_EQ(sim_flash_open(flash, path.c_str()), 0);
    char back[5];
    ASSERT_EQ(sim_flash_read(flash, 0x181000, back, 5), 0);
    EXPECT_EQ(memcmp(back, "korvy", 5), 0);
}

TEST_F(SimFlash, ProgrammingOnlyClearsBitsAndRecordsOverwrites) {
    const uint8_t f0 = 0xF0, x0f = 0x0F, ff = 0xFF;
    ASSERT_EQ(sim_flash_program(flash, 100, &f0, 1), 0);
    EXPECT_EQ(flash->stats.program_faults, 0u);
    ASSERT_EQ(sim_flash_program(flash, 100, &ff, 1), 0);
    EXPECT_EQ(flash->stats.program_faults, 0u) << "programming 0xFF changes nothing";
    // The byte holds 0xF0, and 0xF0 & 0x0F is 0x00. The low four bits would have to go from 0 to
    // 1, so a fault is recorded although the call still returns 0.
    ASSERT_EQ(sim_flash_program(flash, 100, &x0f, 1), 0);
    EXPECT_EQ(at(100), 0x00) << "bits can only go from 1 to 0";
    EXPECT_EQ(flash->stats.program_faults, 1u);
    EXPECT_EQ(flash->stats.first_fault_addr, 100u);
    ASSERT_EQ(sim_flash_erase(flash, 0, SIM_FLASH_PAGE_SIZE), 0);
    EXPECT_EQ(at(100), 0xFF);
    ASSERT_EQ(sim_flash_program(flash, 100, &x0f, 1), 0);
    EXPECT_EQ(at(100), 0x0F);
    EXPECT_EQ(flash->stats.program_faults, 1u);
    // The 0xFF write and the faulting one count as programs too.
    EXPECT_EQ(flash->stats.programs, 4u);
    EXPECT_EQ(flash->stats.erases, 1u);
    EXPECT_EQ(flash->stats.page_erases[0], 1u);
}

TEST_F(SimFlash, RejectsBadRangesAndUnalignedErases) {
    uint8_t b[8] = {};
    // Starts inside the chip, but the last four of the eight bytes lie past its end.
    EXPECT_EQ(sim_flash_read(flash, SIM_FLASH_SIZE - 4, b, 8), -EINVAL);
    EXPECT_EQ(sim_flash_program(flash, SIM_FLASH_SIZE, b, 1), -EINVAL);
    EXPECT_EQ(sim_flash_erase(flash, 512, SIM_FLASH_PAGE_SIZE), -EINVAL);
    EXPECT_EQ(sim_flash_erase(flash, 0, 100), -EINVAL);
    EXPECT_EQ(sim_flash_erase(flash, SIM_FLASH_SIZE, SIM_FLASH_PAGE_SIZE), -EINVAL);
    sim_flash_t closed = {nullptr, -1, {}, {}, 0, false};
    EXPECT_EQ(sim_flash_read(&closed, 0, b, 1), -ENODEV);
}

TEST_F(SimFlash, InjectedFailuresHitOneOperationOfTheirKind) {
    uint8_t b = 0;
    // The count is how many reads still succeed: with 2, the third fails and the fourth works
    // again.
    sim_flash_fail_after(flash, SIM_FLASH_OP_READ, 2);
    EXPECT_EQ(sim_flash_read(flash, 0, &b, 1), 0);
    const uint8_t zero = 0;
    // Also leaves a 0x00 in page 0, so the failed erase below can be told from one that worked.
    EXPECT_EQ(sim_flash_program(flash, 0, &zero, 1), 0) << "other kinds are not counted";
    EXPECT_EQ(sim_flash_read(flash, 0, &b, 1), 0);
    EXPECT_EQ(sim_flash_read(flash, 0, &b, 1), -EIO);
    EXPECT_EQ(sim_flash_read(flash, 0, &b, 1), 0);
    sim_flash_fail_after(flash, SIM_FLASH_OP_ERASE, 0);
    EXPECT_EQ(sim_flash_erase(flash, 0, SIM_FLASH_PAGE_SIZE), -EIO);
    EXPECT_EQ(at(0), 0x00) << "a failed erase leaves the page as it was";
    sim_flash_fail_after(flash, SIM_FLASH_OP_PROGRAM, 0);
    const uint8_t v = 0x12;
    EXPECT_EQ(sim_flash_program(flash, 1, &v, 1), -EIO);
    EXPECT_EQ(at(1), 0xFF);
    EXPECT_EQ(flash->stats.injected_failures, 3u);
}

TEST_F(SimFlash, PowerCutDropsLaterChangesAndTheImageKeepsEarlierOnes) {
    const uint8_t v[3] = {1, 2, 3};
    // Two changes take effect; the later program and erase still return 0 but are dropped. Had the
    // erase happened, bytes 10 and 11 would read 0xFF after the reopen.
    sim_flash_power_cut_after(flash, 2);
    EXPECT_EQ(sim_flash_program(flash, 10, &v[0], 1), 0);
    EXPECT_EQ(sim_flash_program(flash, 11, &v[1], 1), 0);
    EXPECT_EQ(sim_flash_program(flash, 12, &v[2], 1), 0);
    EXPECT_EQ(sim_flash_erase(flash, 0, SIM_FLASH_PAGE_SIZE), 0);
    EXPECT_EQ(flash->stats.dropped, 2u);
    sim_flash_close(flash);
    ASSERT_EQ(sim_flash_open(flash, path.c_str()), 0);
    EXPECT_EQ(at(10), 1);
    EXPECT_EQ(at(11), 2);
    EXPECT_EQ(at(12), 0xFF);
}

TEST_F(SimFlash, FlashMapAreasAreWindowsOntoTheChip) {
    const struct flash_area *nvm = nullptr, *korvy = nullptr, *none = nullptr;
    ASSERT_EQ(flash_area_open(FLASH_AREA_ID_NVM, &nvm), 0);
    ASSERT_EQ(flash_area_open(FLASH_AREA_ID_KORVY, &korvy), 0);
    EXPECT_EQ(flash_area_open(9, &none), -ENOENT);
    EXPECT_EQ(nvm->fa_off, 0x180000u);
    EXPECT_EQ(flash_area_get_size(nvm), 0x1000u);
    EXPECT_EQ(korvy->fa_off, 0x181000u);
    EXPECT_EQ(korvy->fa_size, 0x27F000u);
    EXPECT_STREQ(korvy->fa_label, "korvy");
    EXPECT_EQ(flash_area_align(korvy), 1u);
    EXPECT_EQ(flash_area_erased_val(korvy), 0xFF);
    struct flash_pages_info info;
    // The last byte of the area: 0x27EFFF / 4096 gives page 0x27E. Offset and index count from the
    // area's start, not the chip's.
    ASSERT_EQ(flash_area_get_page_info(korvy, 0x27EFFF, &info), 0);
    EXPECT_EQ(info.size, 4096u);
    EXPECT_EQ(info.start_offset, 0x27E000);
    EXPECT_EQ(info.index, 0x27Eu);

    ASSERT_EQ(flash_area_write(korvy, 0x10, "abc", 3), 0);
    EXPECT_EQ(at(0x181010), 'a');
    char b[4];
    // 0xFFE + 4 is 0x1002, past the area's 0x1000 bytes, though the chip itself continues there
    // with the next area.
    EXPECT_EQ(flash_area_read(nvm, 0xFFE, b, 4), -EINVAL) << "an area ends where it ends";
    EXPECT_EQ(flash_area_write(korvy, 0x27F000, "x", 1), -EINVAL);
    EXPECT_EQ(flash_area_read(korvy, -1, b, 1), -EINVAL);
    ASSERT_EQ(flash_area_erase(korvy, 0, 4096), 0);
    EXPECT_EQ(at(0x181010), 0xFF);
    EXPECT_EQ(at(0x180FFF), 0xFF);
    // This counter is indexed by chip page: 0x181000 / 0x1000 = 0x181.
    EXPECT_EQ(flash->stats.page_erases[0x181], 1u);
    flash_area_close(korvy);

    sim_flash_close(flash);
    EXPECT_EQ(flash_area_open(FLASH_AREA_ID_KORVY, &korvy), -ENODEV);
}

#include "sim/sim_options.h"

TEST_F(SimFlash, BoardChipOpensTheImageNamedInTheOptions) {
    sim_flash_close(flash);
    std::string other = path + ".board";
    unlink(other.c_str());
    const char *saved = sim_options.image_path;
    sim_options.image_path = other.c_str();
    ASSERT_EQ(sim_flash_board_open(), 0);
    // The option holds a bare pointer into a local string, so it must be put back before that
    // string is destroyed.
    sim_options.image_path = saved;
    EXPECT_EQ(access(other.c_str(), F_OK), 0);
    EXPECT_EQ(at(0), 0xFF);
    sim_flash_close(flash);
    unlink(other.c_str());
    ASSERT_EQ(sim_flash_open(flash, path.c_str()), 0);
}

TEST_F(SimFlash, LargerFileIsRefusedAndKeepsItsBytes) {
    sim_flash_close(flash);
    std::string big = path + ".big";
    FILE *f = fopen(big.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // One page too long, filled with a value other than 0xFF so that any erasing would show.
    std::vector<uint8_t> bytes(SIM_FLASH_SIZE + 4096, 0x5A);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
    EXPECT_EQ(sim_flash_open(flash, big.c_str()), -EFBIG);
    EXPECT_FALSE(sim_flash_is_open(flash));
    f = fopen(big.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The spare byte lets fread return more than expected if the file has grown.
    std::vector<uint8_t> back(bytes.size() + 1);
    EXPECT_EQ(fread(back.data(), 1, back.size(), f), bytes.size());
    fclose(f);
    back.resize(bytes.size());
    EXPECT_EQ(back, bytes);
    unlink(big.c_str());
    ASSERT_EQ(sim_flash_open(flash, path.c_str()), 0);
}
