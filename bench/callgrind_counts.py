"""The instruction count of a simulator run under callgrind, read from the files it left in a folder.

With --separate-threads there is one file per thread: the board's main thread (which runs Python) is the
busiest; the others (clock, interrupts) do work in proportion to the run's real time, which valgrind
stretches. So the largest total is the main thread's.
"""
import os
import re

CALLGRIND = ("valgrind", "--tool=callgrind", "--trace-children=yes", "--separate-threads=yes",
             "--callgrind-out-file=callgrind.out.%p")


def main_thread_instructions(folder):
    instructions = None
    for name in os.listdir(folder):
        if name.startswith("callgrind.out"):
            text = open(os.path.join(folder, name)).read()
            total = re.search(r"^summary: (\d+)", text, re.M) or re.search(r"^totals: (\d+)", text, re.M)
            if total:
                instructions = max(instructions or 0, int(total.group(1)))
    return instructions
