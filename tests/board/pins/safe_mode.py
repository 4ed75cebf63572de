# on_next_reset: NORMAL changes nothing, other objects are refused; SAFE_MODE then reset() restarts the
# board into the programmatic safe mode, which runs no code.
import microcontroller


def tries(label, fn):
    try:
        print(label, "->", repr(fn()))
    except Exception as e:
        print(label, "->", type(e).__name__, e)


tries("on_next_reset(NORMAL)", lambda: microcontroller.on_next_reset(microcontroller.RunMode.NORMAL))
tries("on_next_reset(True)", lambda: microcontroller.on_next_reset(True))
tries("on_next_reset(ResetReason.SOFTWARE)", lambda: microcontroller.on_next_reset(microcontroller.ResetReason.SOFTWARE))
tries("delay_us('1')", lambda: microcontroller.delay_us("1"))
microcontroller.disable_interrupts()
microcontroller.disable_interrupts()
microcontroller.enable_interrupts()
microcontroller.enable_interrupts()
print(microcontroller.watchdog, microcontroller.cpu.architecture, microcontroller.cpu.voltage)
print(list(microcontroller.RunMode.__dict__.keys()) if hasattr(microcontroller.RunMode, "__dict__") else "")
microcontroller.on_next_reset(microcontroller.RunMode.SAFE_MODE)
print("resetting")
microcontroller.reset()
print("not reached")
