// Scheduling a keyboard interrupt wakes the main thread out of a sleeping delay, with no separate
// wake-up from the caller (the web workflow's input thread schedules it this way). Virtual clock.
#include <string.h>
#include "py/qnstate.h"
#include "py/runtime.h"
#include "supervisor/port.h"
#include "supervisor/shared/delay.h"
#include "unit/kernel/kernel_test_util.h"

TEST_F(VirtualClockTest, KeyboardInterruptEndsASleepingDelay) {
    memset(&qn_state_ctx, 0, sizeof(qn_state_ctx));
    qn_obj_exception_initialize0(&qn_state_ctx.vm.qn_kbd_exception, &qn_type_KeyboardInterrupt);
    port_wake_main_task();
    port_idle_until_interrupt();  // consume any wake-up left from before
    KThread sleeper([] { qn_hal_delay_ms(60000); });
    ASSERT_TRUE(sleeper.blocked());
    qn_sched_keyboard_interrupt();
    EXPECT_TRUE(sleeper.join()) << "the delay saw the interrupt only after its full length";
    EXPECT_EQ(qn_state_ctx.thread.qn_pending_exception, QN_OBJ_FROM_PTR(&qn_state_ctx.vm.qn_kbd_exception));
    qn_state_ctx.thread.qn_pending_exception = QN_OBJ_NULL;
}
