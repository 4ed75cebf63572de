// Who switched the radio on decides whether the end of a run switches it off: a program's import does, a
// supervisor workflow's set-up does not. (The board has no workflow yet, so this drives its call directly.)
#include "modules_fixture.h"
#include "shared-bindings/wifi/Radio.h"
#include "shared-bindings/wifi/__init__.h"

TEST_F(ModulesTest, RadioAWorkflowSwitchedOnOutlivesARunAndAProgramsDoesNot) {
    wifi_radio_obj_t *radio = &common_hal_wifi_radio_obj;
    ASSERT_EQ(raised(catch_raise([] { common_hal_wifi_init(false); })), "");
    EXPECT_TRUE(common_hal_wifi_radio_get_enabled(radio));
    wifi_user_reset();
    EXPECT_TRUE(common_hal_wifi_radio_get_enabled(radio));

    // A program imports wifi while the workflow's radio is on: from now on the set-up counts as the program's.
    ASSERT_EQ(raised_by("import wifi\nwifi.radio.hostname = 'kept'"), "");
    wifi_user_reset();
    EXPECT_FALSE(common_hal_wifi_radio_get_enabled(radio));
    EXPECT_STREQ(common_hal_wifi_radio_get_hostname(radio), "kept");

    // The workflow switches it on again and keeps it.
    common_hal_wifi_radio_set_enabled(radio, true);
    wifi_user_reset();
    EXPECT_TRUE(common_hal_wifi_radio_get_enabled(radio));
    common_hal_wifi_radio_set_enabled(radio, false);
}
