#!/usr/bin/python3
"""What many idle boards cost the host: CPU and resident memory of N simulated boards at rest.

Usage: idle_boards_bench.py [KORVANE_SIM] [--boards N] [--seconds S]

KORVANE_SIM defaults to build/korvane-sim. Starts N boards (default 50), each on its own fresh image and
pseudo-terminal with a code.py that prints one line and ends, waits until every one shows the wait after
code.py ("Press any key to enter the REPL"), then reads their CPU time from /proc over S seconds (default
5) and their resident memory. Prints the total CPU as cores in use and the total and per-board resident
memory. Boards are stopped at the end.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pexpect

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from proc_usage import cpu_seconds, resident_kib  # noqa: E402

PRESS_ANY_KEY = "Press any key to enter the REPL. Use CTRL-D to reload."


def prepare(exe, workdir):
    """One image with the program, copied for every board."""
    code = os.path.join(workdir, "code.py")
    with open(code, "w") as f:
        f.write("print('idle board')\n")
    settings_dir = os.path.join(workdir, "files")
    os.mkdir(settings_dir)
    with open(os.path.join(settings_dir, "settings.toml"), "w") as f:
        f.write("KORVY_SAFE_MODE_DELAY = 0\n")
    image = os.path.join(workdir, "template.img")
    subprocess.run([exe, "run", code, "--files", settings_dir, "--image", image], input=b"",
                   capture_output=True, check=True, timeout=120)
    return image


def main():
    args = sys.argv[1:]
    exe = "build/korvane-sim"
    boards, seconds = 50, 5.0
    i = 0
    while i < len(args):
        if args[i] == "--boards":
            boards = int(args[i + 1])
            i += 2
        elif args[i] == "--seconds":
            seconds = float(args[i + 1])
            i += 2
        else:
            exe = args[i]
            i += 1
    exe = os.path.abspath(exe)
    workdir = tempfile.mkdtemp(prefix="idle-boards-")
    sims = []
    try:
        template = prepare(exe, workdir)
        for n in range(boards):
            image = os.path.join(workdir, f"board{n}.img")
            shutil.copy(template, image)
            sims.append(pexpect.spawn(exe, ["--image", image], timeout=180, encoding="latin-1", cwd=workdir))
        for sim in sims:
            sim.expect_exact(PRESS_ANY_KEY)
        time.sleep(0.5)
        c0, t0 = sum(cpu_seconds(s.pid) for s in sims), time.monotonic()
        time.sleep(seconds)
        c1, t1 = sum(cpu_seconds(s.pid) for s in sims), time.monotonic()
        rss = sum(resident_kib(s.pid) for s in sims)
        cores = (c1 - c0) / (t1 - t0)
        print(f"{boards} idle boards over {t1 - t0:.1f} s: {cores:.3f} cores in all "
              f"({100 * cores / boards:.3f} % of a core each; /proc counts each board's CPU time in "
              f"steps of {1 / os.sysconf('SC_CLK_TCK'):.2f} s)")
        print(f"resident memory: {rss / 1024:.1f} MiB in all, {rss / boards / 1024:.1f} MiB each")
    finally:
        for sim in sims:
            sim.terminate(force=True)
        shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
