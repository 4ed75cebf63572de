#!/usr/bin/python3
"""GPIO toggles from Python on the simulated board: a `while` loop setting a DigitalInOut's value.

Usage: gpio_bench.py [KORVANE_SIM] [--toggles N] [--callgrind]

KORVANE_SIM defaults to build/korvane-sim. The program runs on the board with `korvane-sim run` (the
default world: a LED on GP15 records nothing here) and reports the board clock's time per toggle and the
toggles per second it gives; the same loop without the write gives the loop's own share. With
--callgrind, two runs under valgrind's callgrind (N and 2N toggles) give the instructions per toggle
from their difference in the board main thread's count, the figure of record (start-up and the rest of the
run cancel out).
CPython has no GPIO to compare with: the loop-only figure is the CPython-comparable part.
"""
import os
import re
import subprocess
import sys
import tempfile

from callgrind_counts import CALLGRIND, main_thread_instructions

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = """
import board, digitalio, time
led = digitalio.DigitalInOut(board.GP15)
led.switch_to_output()
n = {n}
v = False
t = time.monotonic_ns()
i = 0
while i < n:
    v = not v
    led.value = v
    i += 1
toggles_ns = time.monotonic_ns() - t
t = time.monotonic_ns()
i = 0
while i < n:
    v = not v
    i += 1
loop_ns = time.monotonic_ns() - t
print("result", toggles_ns, loop_ns)
"""


def run_program(sim, n, prefix=()):
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "gpio.py")
        with open(path, "w") as f:
            f.write(PROGRAM.format(n=n))
        p = subprocess.run(list(prefix) + [sim, "run", path], capture_output=True, text=True, cwd=work, timeout=3600)
        m = re.search(r"result (\d+) (\d+)", p.stdout)
        if not m:
            sys.exit("gpio_bench: the program failed:\n" + p.stdout + p.stderr)
        instructions = main_thread_instructions(work)
        return int(m.group(1)), int(m.group(2)), instructions


def main():
    args = sys.argv[1:]
    sim = os.path.join(HERE, "..", "build", "korvane-sim")
    n = 200000
    callgrind = "--callgrind" in args
    if "--toggles" in args:
        n = int(args[args.index("--toggles") + 1])
    plain = [a for i, a in enumerate(args) if not a.startswith("--") and (i == 0 or args[i - 1] != "--toggles")]
    if plain:
        sim = plain[0]
    sim = os.path.abspath(sim)
    toggles_ns, loop_ns, _ = run_program(sim, n)
    print("toggles: %d, board time %.3f s" % (n, toggles_ns / 1e9))
    print("per toggle: %.0f ns on the board's clock (%.0f ns of it the loop alone): %.0f toggles/s"
          % (toggles_ns / n, loop_ns / n, n / (toggles_ns / 1e9)))
    if callgrind:
        small = run_program(sim, n // 10, CALLGRIND)[2]
        large = run_program(sim, n // 5, CALLGRIND)[2]
        print("callgrind: %.0f instructions per toggle (loop, write and the loop without the write)"
              % ((large - small) / (n // 10)))


if __name__ == "__main__":
    main()
