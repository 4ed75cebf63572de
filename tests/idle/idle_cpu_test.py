#!/usr/bin/python3
# An idle board leaves the host's processor alone: in each waiting state (start-up window, the wait after
# code.py, safe mode's wait, the prompt, time.sleep, a blocking input(), and the wait while a host folder is
# watched for copies onto the drive) the simulator's CPU time over a few seconds, read from /proc, must be a
# small fraction of the time that passed. Not a speed test: a busy-wait takes the whole core, a sleeping
# board next to nothing, and the bound sits far from both.
# Usage: idle_cpu_test.py PATH-TO-korvane-sim
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pexpect

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from proc_usage import cpu_seconds  # noqa: E402

PRESS_ANY_KEY = "Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
SAFE_MODE = "Running in safe mode! Not running saved code.\r\n"
TIMEOUT = 120
MEASURE_S = 3.0
# A spinning board shows ~1.0 here; a sleeping one ~0.00x. The sanitized build does more work per wake-up.
MAX_FRACTION = 0.05


def idle_fraction(sim):
    c0, t0 = cpu_seconds(sim.pid), time.monotonic()
    # Keep reading what the board prints (nothing, when it is idle) so that no output is held back.
    try:
        sim.expect(pexpect.TIMEOUT, timeout=MEASURE_S)
    except pexpect.EOF:
        raise AssertionError("the simulator ended while it should wait: " + sim.before)
    return (cpu_seconds(sim.pid) - c0) / (time.monotonic() - t0)


def wait_for_log(path, text, after=0):
    """Waits for text in the log past offset `after`; returns the offset just past it."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        if os.path.exists(path):
            found = open(path, errors="replace").read().find(text, after)
            if found >= 0:
                return found + len(text)
        time.sleep(0.05)
    raise AssertionError(f"{text!r} never reached the log")


def make_image(exe, workdir, files):
    """A fresh image holding files {name: text}, made by a one-shot run that stages them."""
    staged = os.path.join(workdir, "staged")
    os.mkdir(staged)
    for name, text in files.items():
        with open(os.path.join(staged, name), "w") as f:
            f.write(text)
    image = os.path.join(workdir, "flash.img")
    subprocess.run([exe, "run", os.path.join(staged, "code.py"), "--files", staged, "--image", image],
                   input=b"", capture_output=True, timeout=TIMEOUT, check=True)
    return image


def main():
    exe = os.path.abspath(sys.argv[1])
    workdir = tempfile.mkdtemp(prefix="idle-cpu-")
    results = {}
    try:
        image = make_image(exe, workdir, {"settings.toml": "KORVY_SAFE_MODE_DELAY = 6\n", "code.py": "print('hi')\n"})
        log = os.path.join(workdir, "rtos.log")
        host_dir = os.path.join(workdir, "host")
        os.mkdir(host_dir)
        sim = pexpect.spawn(exe, ["--image", image, "--log", log, "--host-dir", host_dir], timeout=TIMEOUT,
                            encoding="latin-1")
        try:
            seen = wait_for_log(log, "Safe mode window open")
            results["start-up window"] = idle_fraction(sim)
            sim.expect_exact(PRESS_ANY_KEY)
            results["wait after code.py, host folder watched"] = idle_fraction(sim)
            sim.send("x")
            sim.expect_exact(">>> ")
            results["prompt"] = idle_fraction(sim)
            sim.send("import time; time.sleep(30)\r")
            sim.expect_exact("time.sleep(30)\r\n")
            results["time.sleep"] = idle_fraction(sim)
            sim.send("\x03")
            sim.expect_exact(">>> ")
            sim.send("input('? ')\r")
            sim.expect_exact("? ")
            results["input()"] = idle_fraction(sim)
            sim.send("\x03")
            sim.expect_exact(">>> ")
            # The reset button inside the start-up window: safe mode, and its own wait.
            os.kill(sim.pid, signal.SIGUSR1)
            wait_for_log(log, "Safe mode window open", seen)
            os.kill(sim.pid, signal.SIGUSR1)
            sim.expect_exact(SAFE_MODE)
            sim.expect_exact(PRESS_ANY_KEY)
            results["safe mode's wait"] = idle_fraction(sim)
        finally:
            sim.terminate(force=True)
        # Without a host folder and without a window: the plain wait after code.py.
        os.remove(log)
        sim = pexpect.spawn(exe, ["--image", image], timeout=TIMEOUT, encoding="latin-1")
        try:
            sim.expect_exact(PRESS_ANY_KEY, timeout=TIMEOUT)
            results["wait after code.py"] = idle_fraction(sim)
        finally:
            sim.terminate(force=True)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    failed = False
    for state, fraction in results.items():
        ok = fraction <= MAX_FRACTION
        failed = failed or not ok
        print(f"{'ok ' if ok else 'BUSY'} {state}: {fraction:.3f} of a core")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
