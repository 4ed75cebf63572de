#!/usr/bin/python3
"""busio.UART from Python on the simulated board: 64-byte writes read back over the world's loopback wire.

Usage: uart_bench.py [KORVANE_SIM] [--chunks N] [--callgrind]

KORVANE_SIM defaults to build/korvane-sim. The program writes N chunks of 64 bytes at 3 000 000 baud on
UART0 (GP0 to GP1 through a loopback) and reads each back with readinto, and reports the board clock's time
per byte next to the line's own (10 bits per byte at that rate: 3.33 us), so the firmware's share shows as the
difference. With --callgrind, two runs under valgrind's callgrind (N/10 and N/5 chunks) give the board main
thread's instructions per byte from their difference (start-up cancels out), the figure of record.
CPython has no UART to compare with.
"""
import os
import re
import subprocess
import sys
import tempfile

from callgrind_counts import CALLGRIND, main_thread_instructions

HERE = os.path.dirname(os.path.abspath(__file__))
WORLD = '[[uart]]\nname = "wire"\ntx = "GP0"\nrx = "GP1"\npeer = "loopback"\n'
PROGRAM = """
import board, busio, time
u = busio.UART(board.GP0, board.GP1, baudrate=3000000, timeout=1, receiver_buffer_size=256)
out = bytes(range(64))
back = bytearray(64)
n = {n}
t = time.monotonic_ns()
for i in range(n):
    u.write(out)
    u.readinto(back)
elapsed = time.monotonic_ns() - t
print("result", elapsed, back == out)
"""


def run_program(sim, n, prefix=()):
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "w.toml"), "w") as f:
            f.write(WORLD)
        with open(os.path.join(work, "uart.py"), "w") as f:
            f.write(PROGRAM.format(n=n))
        p = subprocess.run(list(prefix) + [sim, "run", "uart.py", "--world", "w.toml"], capture_output=True,
                           text=True, cwd=work, timeout=3600)
        m = re.search(r"result (\d+) True", p.stdout)
        if not m:
            sys.exit("uart_bench: the program failed:\n" + p.stdout + p.stderr)
        return int(m.group(1)), main_thread_instructions(work)


def main():
    args = sys.argv[1:]
    sim = os.path.join(HERE, "..", "build", "korvane-sim")
    n = 2000
    if "--chunks" in args:
        n = int(args[args.index("--chunks") + 1])
    plain = [a for i, a in enumerate(args) if not a.startswith("--") and (i == 0 or args[i - 1] != "--chunks")]
    if plain:
        sim = plain[0]
    sim = os.path.abspath(sim)
    elapsed_ns, _ = run_program(sim, n)
    per_byte = elapsed_ns / (n * 64)
    print("chunks: %d of 64 bytes, board time %.3f s" % (n, elapsed_ns / 1e9))
    print("per byte: %.2f us on the board's clock (the line alone: 3.33 us): %.0f bytes/s" %
          (per_byte / 1000, 1e9 / per_byte))
    if "--callgrind" in args:
        small = run_program(sim, n // 10, CALLGRIND)[1]
        large = run_program(sim, n // 5, CALLGRIND)[1]
        print("callgrind: %.0f instructions per byte on the board's main thread" % ((large - small) / (n // 10 * 64)))


if __name__ == "__main__":
    main()
