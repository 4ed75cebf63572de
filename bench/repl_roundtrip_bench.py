#!/usr/bin/python3
"""The prompt's round trip: how long a typed line takes from its Enter key to the next ">>> ".

Usage: repl_roundtrip_bench.py [--sim PATH] [--count N]

Boots the simulated board under a pseudo-terminal, enters the prompt and types the same short lines N
times each, sending a whole line at once (as a terminal program's paste does) and timing wall-clock from
the send to the following prompt. Prints the median and the 90th percentile per kind of line.
"""
import argparse
import os
import statistics
import sys
import tempfile
import time

import pexpect

HERE = os.path.dirname(os.path.abspath(__file__))
PRESS_ANY_KEY = "Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
LINES = [
    ("empty line", "\r", ">>> "),
    ("expression", "1+1\r", "2\r\n>>> "),
    ("call and print", "print('x' * 20)\r", "x" * 20 + "\r\n>>> "),
    ("tab completion", "impo\t", "import "),
]


def measure(sim, keys, answer, count):
    times = []
    for _ in range(count):
        start = time.perf_counter()
        sim.send(keys)
        sim.expect_exact(answer)
        times.append(time.perf_counter() - start)
        if keys.endswith("\t"):
            sim.send("\x03")  # drop the completed line
            sim.expect_exact(">>> ")
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", default=os.path.join(HERE, "..", "build", "korvane-sim"))
    parser.add_argument("--count", type=int, default=200)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as workdir:
        sim = pexpect.spawn(args.sim, ["--image", os.path.join(workdir, "flash.img")], timeout=60,
                            encoding="latin-1")
        sim.delaybeforesend = None  # pexpect waits 50 ms before every send unless told not to
        try:
            sim.expect_exact(PRESS_ANY_KEY)
            sim.send("x")
            sim.expect_exact(">>> ")
            print(f"{'line':<16} {'median ms':>10} {'p90 ms':>10}   ({args.count} each)")
            for name, keys, answer in LINES:
                times = sorted(measure(sim, keys, answer, args.count))
                p90 = times[int(len(times) * 0.9) - 1]
                print(f"{name:<16} {statistics.median(times) * 1e3:>10.3f} {p90 * 1e3:>10.3f}")
        finally:
            sim.terminate(force=True)


if __name__ == "__main__":
    sys.exit(main())
