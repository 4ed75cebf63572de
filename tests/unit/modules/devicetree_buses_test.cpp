// Buses that firmware wraps from the board description rather than Python making them from pins: deinit
// leaves them usable, marking them deinitialised does not apply, and they default to 100 kHz, mode 0.
#include "platform/i2c.h"
#include "platform/pinctrl.h"
#include "platform/sim_clock.h"
#include "platform/spi.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/busio/SPI.h"
#include "tests/unit/modules/modules_fixture.h"

// Builds one SPI and one I2C object from C on devices the platform already describes, publishes
// them as Python globals and runs a program against them. The SPI calls come after spi.deinit(),
// so their printed results show that it took nothing away. The C half then goes on with the same
// objects and depends on what the program left behind: polarity 1 and an SPI lock that was never
// released.
TEST_F(ModulesTest, DevicetreeBusesStayUsable) {
    const pinctrl_soc_pin_t routes[] = {{10, RP2_PINCTRL_FUNC_SPI}, {11, RP2_PINCTRL_FUNC_SPI},
                                        {12, RP2_PINCTRL_FUNC_SPI}, {6, RP2_PINCTRL_FUNC_I2C},
                                        {7, RP2_PINCTRL_FUNC_I2C}};
    ASSERT_EQ(pinctrl_configure_pins(routes, 5), 0);
    busio_spi_obj_t *spi =
        (busio_spi_obj_t *)qn_obj_malloc_with_finaliser_helper(common_hal_busio_spi_size(), &busio_spi_type);
    common_hal_busio_spi_construct_from_device(spi, &spi_devices[1]);
    busio_i2c_obj_t *i2c =
        (busio_i2c_obj_t *)qn_obj_malloc_with_finaliser_helper(common_hal_busio_i2c_size(), &busio_i2c_type);
    common_hal_busio_i2c_construct_from_device(i2c, &i2c_devices[1]);
    // Both names must be in the globals before exec, since the program uses spi and i2c without
    // creating them.
    qn_store_global(qstr_from_str("spi"), QN_OBJ_FROM_PTR(spi));
    qn_store_global(qstr_from_str("i2c"), QN_OBJ_FROM_PTR(i2c));
    sim_clock_set_virtual(false);  // transfers take their bus time on the board's clock
    exec("spi.deinit()\n"
         "print(spi.try_lock(), spi.frequency)\n"
         "spi.configure(baudrate=250000, polarity=1)\n"
         "b = bytearray(2)\n"
         "spi.readinto(b)\n"
         "print(spi.frequency, b.hex())\n"
         "with i2c:\n"
         "    print(i2c.try_lock(), i2c.scan())\n");
    sim_clock_set_virtual(true);
    EXPECT_EQ(take_output(), "True 100000\n250000 ffff\nTrue []\n");
    common_hal_busio_spi_mark_deinit(spi);
    common_hal_busio_i2c_mark_deinit(i2c);
    EXPECT_FALSE(common_hal_busio_spi_deinited(spi));
    EXPECT_FALSE(common_hal_busio_i2c_deinited(i2c));
    EXPECT_EQ(common_hal_busio_spi_get_polarity(spi), 1);
    // The wait fails because the program's try_lock has no matching unlock; once the lock is
    // released below, a wait succeeds.
    EXPECT_TRUE(common_hal_busio_spi_wait_for_lock(spi, 0) == false) << "still locked by the program";
    common_hal_busio_spi_unlock(spi);
    EXPECT_TRUE(common_hal_busio_spi_wait_for_lock(spi, 10));
    common_hal_busio_spi_unlock(spi);
    const pinctrl_soc_pin_t unroute[] = {{10, RP2_PINCTRL_FUNC_NULL}, {11, RP2_PINCTRL_FUNC_NULL},
                                         {12, RP2_PINCTRL_FUNC_NULL}, {6, RP2_PINCTRL_FUNC_NULL},
                                         {7, RP2_PINCTRL_FUNC_NULL}};
    // Takes the same five pins off the buses again; the count has to match the array's length.
    pinctrl_configure_pins(unroute, 5);
}
