# Interrupt nesting: two disables need two enables; an enable without a disable restarts into safe mode.
# delay_us waits at least the time asked for on the board's clock (read in 100 us ticks, in 1/32768 s steps).
import microcontroller, time

STEP_NS = 100000 + 1000000000 // 32768 + 1
t = time.monotonic_ns()
microcontroller.delay_us(30000)
print("delay_us(30000) waited >= 30 ms:", time.monotonic_ns() - t >= 30000000 - STEP_NS)
microcontroller.delay_us(0)
microcontroller.disable_interrupts()
microcontroller.disable_interrupts()
microcontroller.enable_interrupts()
microcontroller.enable_interrupts()
print("balanced")
microcontroller.enable_interrupts()
print("not reached")
