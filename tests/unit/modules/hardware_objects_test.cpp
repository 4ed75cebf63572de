// Hardware objects from C: the control-line protocol that drivers use (claims, refusals, ownership, the
// port-heap variant), the enum lookup by value and the nvm area's range checks.
#include "platform/gpio.h"
#include "py/enum.h"
#include "py/gc.h"
#include "shared-bindings/digitalio/DigitalInOutProtocol.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "shared-bindings/nvm/ByteArray.h"
#include "sim/gpio.h"
#include "supervisor/port_heap.h"
#include "tests/unit/modules/modules_fixture.h"

TEST_F(ModulesTest, ControlLineProtocolClaimsDrivesAndReleases) {
    exec("import board, digitalio");
    bool owns = true;
    EXPECT_EQ(digitalinout_protocol_from_pin(qn_const_none, QN_QSTR_reset, true, false, &owns), qn_const_none);
    EXPECT_FALSE(owns);
    qn_obj_t exc = catch_raise([&] { digitalinout_protocol_from_pin(QN_OBJ_NEW_SMALL_INT(3), QN_QSTR_reset, true, false, &owns); });
    EXPECT_EQ(raised(exc), "TypeError: 'int' object does not support 'DigitalInOut'");

    qn_obj_t line = digitalinout_protocol_from_pin(eval("board.GP7"), QN_QSTR_reset, false, false, &owns);
    ASSERT_TRUE(owns);
    EXPECT_EQ(raised_by("digitalio.DigitalInOut(board.GP7)"), "ValueError: GP7 in use");
    exc = catch_raise([&] { digitalinout_protocol_from_pin(eval("board.GP7"), QN_QSTR_reset, false, false, &owns); });
    EXPECT_EQ(raised(exc), "ValueError: GP7 in use");
    EXPECT_EQ(digitalinout_switch_to_output(line, true, DRIVE_MODE_PUSH_PULL), DIGITALINOUT_OK);
    EXPECT_TRUE(sim_gpio_read(DT_GPIO_GPIO0, 7));
    digitalinout_set_value(line, false);
    EXPECT_FALSE(sim_gpio_read(DT_GPIO_GPIO0, 7));
    digitalinout_deinit(line);
    EXPECT_EQ(raised_by("digitalio.DigitalInOut(board.GP7).deinit()"), "");

    // A line that must outlive the interpreter lives on the port heap; its owner frees it.
    qn_obj_t kept = digitalinout_protocol_from_pin(eval("board.GP8"), QN_QSTR_reset, false, true, &owns);
    ASSERT_TRUE(owns);
    EXPECT_FALSE(gc_ptr_on_heap(QN_OBJ_TO_PTR(kept)));
    EXPECT_TRUE(gc_ptr_on_heap(QN_OBJ_TO_PTR(eval("digitalio.DigitalInOut(board.GP9)"))));
    digitalinout_deinit(kept);
    port_free(QN_OBJ_TO_PTR(kept));
    EXPECT_EQ(raised_by("digitalio.DigitalInOut(board.GP8).deinit()"), "");
}

TEST_F(ModulesTest, EnumFindByValue) {
    EXPECT_EQ(text_of(kv_enum_find(&mcu_reset_reason_type, MCU_RESET_REASON_SOFTWARE)),
              "microcontroller.ResetReason.SOFTWARE");
    EXPECT_EQ(kv_enum_find(&mcu_reset_reason_type, 99), qn_const_none);
    exec("import microcontroller");
    EXPECT_EQ(raised(catch_raise([&] { kv_enum_value(&mcu_reset_reason_type, eval("microcontroller.RunMode.NORMAL"), QN_QSTR_run_mode); })),
              "TypeError: run_mode must be of type ResetReason, not RunMode");
}

// Every start and length is checked against the area, whatever the caller computed: a range that runs
// past the end, or wraps around, changes nothing.
TEST_F(ModulesTest, NvmRangesOutsideTheAreaAreRefusedWhole) {
    const nvm_bytearray_obj_t *nvm = &common_hal_mcu_nvm_obj;
    ASSERT_EQ(common_hal_nvm_bytearray_get_length(nvm), 4096u);
    const uint8_t two[2] = {0x12, 0x34};
    ASSERT_TRUE(common_hal_nvm_bytearray_set_bytes(nvm, 4094, two, 2));
    const uint8_t other[2] = {0x56, 0x78};
    struct {
        uint32_t start, len;
    } refused[] = {{4095, 2}, {4096, 1}, {0xffffffffu, 2}, {2, 0xffffffffu}, {0, 4097}};
    for (const auto &r : refused) {
        EXPECT_FALSE(common_hal_nvm_bytearray_set_bytes(nvm, r.start, other, r.len)) << r.start << "+" << r.len;
    }
    uint8_t back[2] = {0, 0};
    common_hal_nvm_bytearray_get_bytes(nvm, 4094, 2, back);
    EXPECT_EQ(back[0], 0x12);
    EXPECT_EQ(back[1], 0x34);
    uint8_t untouched[2] = {0xAA, 0xAA};
    common_hal_nvm_bytearray_get_bytes(nvm, 4095, 2, untouched);
    EXPECT_EQ(untouched[0], 0xAA);
    EXPECT_TRUE(common_hal_nvm_bytearray_set_bytes(nvm, 4096, other, 0));  // an empty write at the end
}
