#!/usr/bin/python3
"""I2C and SPI throughput from Python on the simulated board, against the buses' physical limits.

Usage: bus_bench.py [KORVANE_SIM] [--count N] [--callgrind]

KORVANE_SIM defaults to build/korvane-sim. A world with a register file on I2C0 (GP4/GP5) is used; the
program times on the board's clock N register reads of 32 bytes (writeto_then_readfrom: pointer byte,
repeated start, 32 data bytes) at 100 kHz and at 400 kHz, and N SPI reads of 1024 bytes at 1 MHz and
8 MHz. For each it reports transactions per second and payload bytes per second beside the bus's own
limit for the same transaction (its clock count over the frequency), so the gap is the firmware's
cost. With --callgrind, three runs under callgrind (N/4 of each, then twice as many I2C reads, then
twice as many SPI reads) give the board main thread's instructions per transaction and per payload byte
of each bus from their differences: the figure of record. It includes the simulated controller and
part, which run on the calling thread as a driver's interrupt handler would.
CPython has no buses to compare with.
"""
import os
import re
import subprocess
import sys
import tempfile

from callgrind_counts import CALLGRIND, main_thread_instructions

HERE = os.path.dirname(os.path.abspath(__file__))
WORLD = """[[i2c_device]]
name = "regs"
kind = "registers"
sda = "GP4"
scl = "GP5"
address = 0x40
"""
PROGRAM = """
import board, busio, time
n_i2c, n_spi = {n_i2c}, {n_spi}
buf = bytearray(32)
for hz in (100000, 400000):
    i2c = busio.I2C(board.GP5, board.GP4, frequency=hz)
    i2c.try_lock()
    t = time.monotonic_ns()
    for _ in range(n_i2c):
        i2c.writeto_then_readfrom(0x40, b"\\x00", buf)
    print("i2c", hz, time.monotonic_ns() - t)
    i2c.deinit()
spi = busio.SPI(board.GP18, board.GP19, board.GP16)
spi.try_lock()
big = bytearray(1024)
for hz in (1000000, 8000000):
    spi.configure(baudrate=hz)
    t = time.monotonic_ns()
    for _ in range(n_spi):
        spi.readinto(big)
    print("spi", hz, time.monotonic_ns() - t)
"""
# Clocks on the wire per transaction: I2C start, address, pointer byte, repeated start, address, 32
# bytes, stop (9 clocks a byte with its acknowledge); SPI 8 clocks a byte.
I2C_CLOCKS, I2C_PAYLOAD = 1 + 9 + 9 + 1 + 9 + 32 * 9 + 1, 32
SPI_CLOCKS, SPI_PAYLOAD = 1024 * 8, 1024


def run_program(sim, n_i2c, n_spi, prefix=()):
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "bus.py")
        with open(path, "w") as f:
            f.write(PROGRAM.format(n_i2c=n_i2c, n_spi=n_spi))
        with open(os.path.join(work, "world.toml"), "w") as f:
            f.write(WORLD)
        p = subprocess.run(list(prefix) + [sim, "run", path, "--world", "world.toml"], capture_output=True,
                           text=True, cwd=work, timeout=7200)
        results = [(kind, int(hz), int(ns)) for kind, hz, ns in re.findall(r"(i2c|spi) (\d+) (\d+)", p.stdout)]
        if len(results) != 4:
            sys.exit("bus_bench: the program failed:\n" + p.stdout + p.stderr)
        instructions = main_thread_instructions(work)
        return results, instructions


def main():
    args = sys.argv[1:]
    n = int(args[args.index("--count") + 1]) if "--count" in args else 200
    plain = [a for i, a in enumerate(args) if not a.startswith("--") and (i == 0 or args[i - 1] != "--count")]
    sim = os.path.abspath(plain[0] if plain else os.path.join(HERE, "..", "build", "korvane-sim"))
    results, _ = run_program(sim, n, n)
    for kind, hz, ns in results:
        clocks, payload = (I2C_CLOCKS, I2C_PAYLOAD) if kind == "i2c" else (SPI_CLOCKS, SPI_PAYLOAD)
        per_us = ns / n / 1000
        limit_us = clocks * 1e6 / hz
        print("%s at %7d Hz: %8.1f us per transaction (bus alone %8.1f us, %3.0f%%): %7.0f transactions/s, "
              "%8.0f payload bytes/s (limit %8.0f)" % (kind, hz, per_us, limit_us, 100 * limit_us / per_us,
                                                       1e6 / per_us, payload * 1e6 / per_us,
                                                       payload * 1e6 / limit_us))
    if "--callgrind" in args:
        k = n // 4
        base = run_program(sim, k, k, CALLGRIND)[1]
        i2c = (run_program(sim, 2 * k, k, CALLGRIND)[1] - base) / (2 * k)
        spi = (run_program(sim, k, 2 * k, CALLGRIND)[1] - base) / (2 * k)
        print("callgrind: %.0f instructions per I2C transaction (%.0f per payload byte), %.0f per SPI "
              "transaction (%.1f per payload byte)" % (i2c, i2c / I2C_PAYLOAD, spi, spi / SPI_PAYLOAD))

if __name__ == "__main__":
    main()
