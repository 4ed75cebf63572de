// The settings reader over /settings.toml on a real KORVY volume: the file is read afresh at every
// lookup, and a missing file or filesystem is a silent SETTINGS_ERR_OPEN. Relies on the volume fixture.
#include "platform/flash_map.h"
#include "py/runtime.h"
#include "shared-bindings/os/getenv.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/supervisor_vfs.h"
#include "unit/vfs/vfs_fixture.h"

namespace {

std::string printed;

void capture_strn(void *, const char *str, size_t len) {
    printed.append(str, len);
}

const qn_print_t capture = {nullptr, capture_strn};

class SettingsFile : public VolumeTest<> {
protected:
    void SetUp() override {
        VolumeTest::SetUp();
        printed.clear();
        settings_set_report_print(&capture);
    }

    void TearDown() override {
        settings_set_report_print(nullptr);
        VolumeTest::TearDown();
    }

    static void write_settings(const std::string &content) {
        supervisor_vfs_file_t file;
        supervisor_vfs_t *vfs = (supervisor_vfs_t *)filesystem_korvy();
        ASSERT_EQ(supervisor_vfs_open_file(vfs, "/settings.toml", SUPERVISOR_VFS_WRITE | SUPERVISOR_VFS_CREATE_OR_TRUNCATE,
                                           0, &file), FR_OK);
        uint32_t n;
        ASSERT_EQ(supervisor_vfs_write_file(&file, content.data(), content.size(), &n), FR_OK);
        ASSERT_EQ(supervisor_vfs_close_file(&file), FR_OK);
    }

    static std::string getenv_repr(const char *key) {
        qn_obj_t arg = qn_obj_new_str_from_cstr(key);
        return text_of(qn_call_function_n_kw(QN_OBJ_FROM_PTR(&os_getenv_obj), 1, 0, &arg));
    }
};

TEST_F(SettingsFile, FreshVolumeHasNoSettings) {
    qn_int_t port = 80;
    EXPECT_EQ(settings_get_int(SETTINGS_KEY_WEB_API_PORT, &port), SETTINGS_ERR_NOT_FOUND);
    EXPECT_EQ(port, 80);
    EXPECT_EQ(getenv_repr("KORVY_WIFI_SSID"), "None");
    EXPECT_EQ(printed, "");
}

TEST_F(SettingsFile, ReadsTheFileAtEveryLookup) {
    write_settings("# board settings\r\nKORVY_WIFI_SSID = \"home net\"\r\nKORVY_WEB_API_PORT = 8080\r\n"
                   "KORVY_SAFE_MODE_DELAY = 0.5");
    char ssid[SETTINGS_WIFI_SSID_BUF_SIZE] = "";
    qn_int_t port = 80;
    EXPECT_EQ(settings_get_str(SETTINGS_KEY_WIFI_SSID, ssid, sizeof ssid), SETTINGS_OK);
    EXPECT_STREQ(ssid, "home net");
    EXPECT_EQ(settings_get_int(SETTINGS_KEY_WEB_API_PORT, &port), SETTINGS_OK);
    EXPECT_EQ(port, 8080);
    EXPECT_EQ(settings_get_safe_mode_delay_ms(), 500u);
    EXPECT_EQ(getenv_repr("KORVY_WEB_API_PORT"), "'8080'");
    write_settings("KORVY_WEB_API_PORT = 9090\n");
    EXPECT_EQ(settings_get_int(SETTINGS_KEY_WEB_API_PORT, &port), SETTINGS_OK);
    EXPECT_EQ(port, 9090);
    EXPECT_EQ(printed, "");
}

// Lookups that end in every kind of failure must each have closed the file, or it could not be
// rewritten afterwards.
TEST_F(SettingsFile, EveryLookupClosesTheFile) {
    write_settings("S = \"" + std::string(3000, 's') + "\"\nBAD = \"x\" y\nUNI = \"\\U00110000\"\nI = 12abc\n"
                   "LONG = \"" + std::string(40, 'l') + "\"\nP = 8080\n");
    for (int round = 0; round < 20; round++) {
        char buf[SETTINGS_WIFI_SSID_BUF_SIZE];
        qn_int_t i;
        qn_float_t f;
        settings_get_str("BAD", buf, sizeof buf);
        settings_get_str("UNI", buf, sizeof buf);
        settings_get_str("LONG", buf, sizeof buf);
        settings_get_str("MISSING", buf, sizeof buf);
        settings_get_int("I", &i);
        settings_get_float("S", &f);
        EXPECT_EQ(getenv_repr("BAD"), "None");
    }
    // The FAT library refuses to write a file that is still open for reading.
    write_settings("P = 9090\n");
    qn_int_t port = 80;
    EXPECT_EQ(settings_get_int("P", &port), SETTINGS_OK);
    EXPECT_EQ(port, 9090);
}

TEST_F(SettingsFile, MissingFileOrFilesystemIsSilent) {
    supervisor_vfs_t *vfs = (supervisor_vfs_t *)filesystem_korvy();
    ASSERT_EQ(supervisor_vfs_unlink(vfs, "/settings.toml"), FR_OK);
    qn_int_t port = 80;
    EXPECT_EQ(settings_get_int(SETTINGS_KEY_WEB_API_PORT, &port), SETTINGS_ERR_OPEN);
    EXPECT_EQ(getenv_repr("A"), "None");
    // A blank partition that may not be formatted leaves no filesystem at all.
    const struct flash_area *fa;
    ASSERT_EQ(flash_area_open(FLASH_AREA_ID_KORVY, &fa), 0);
    ASSERT_TRUE(supervisor_flash_release_cache());  // the page erased below may be the one cached
    ASSERT_EQ(flash_area_erase(fa, 0, 4096), 0);
    ASSERT_FALSE(filesystem_init(false, false));
    char buf[8] = "dflt";
    EXPECT_EQ(settings_get_str("A", buf, sizeof buf), SETTINGS_ERR_OPEN);
    EXPECT_STREQ(buf, "dflt");
    EXPECT_EQ(port, 80);
    EXPECT_EQ(printed, "");
}

}  // namespace
