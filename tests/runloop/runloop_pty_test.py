#!/usr/bin/python3
# End-to-end run loop on the simulated board, its console under a pseudo-terminal: code.py output and
# "Code done running.", the wait, the prompt (1+1, continuation lines, tracebacks, soft reboot).
# Usage: runloop_pty_test.py PATH-TO-korvane-sim
import os
import subprocess
import sys
import tempfile

import pexpect

BANNER = "Halvern Korvane 11.0.0-alpha.1 on 2026-09-24; Raspberry Pi Pico 2 with rp2350a\r\n"
PRESS_ANY_KEY = "Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
DONE = "\r\nCode done running.\r\n"
VOLUME_OFFSET = 0x181000
TIMEOUT = 20


def boot(exe, image):
    sim = pexpect.spawn(exe, ["--image", image], timeout=TIMEOUT, encoding="utf-8", codec_errors="replace")
    sim.expect_exact(BANNER)
    return sim


def stop(sim):
    sim.terminate(force=True)


def put_file(image, name, text):
    src = image + "." + name
    with open(src, "w") as f:
        f.write(text)
    subprocess.run(["mcopy", "-o", "-i", f"{image}@@{VOLUME_OFFSET:#x}", src, f"::/{name}"], check=True)
    os.remove(src)


def enter_repl(sim):
    sim.expect_exact(PRESS_ANY_KEY)
    sim.send("x")
    sim.expect_exact(BANNER)
    sim.expect_exact(">>> ")


def check_prompt(exe, image):
    sim = boot(exe, image)
    try:
        enter_repl(sim)
        # The key that left the wait is not given to the prompt: the first line is exactly what we type.
        sim.send("1+1\r")
        sim.expect_exact("1+1\r\n2\r\n>>> ")
        sim.send("for i in range(3):\r")
        sim.expect_exact("... ")
        sim.send("print(i * 10)\r\r\r\r")
        sim.expect_exact("0\r\n10\r\n20\r\n>>> ")
        sim.send("1/0\r")
        sim.expect_exact("Traceback (most recent call last):\r\n")
        sim.expect_exact("ZeroDivisionError")
        sim.expect_exact(">>> ")
        # CTRL-C discards the line typed so far.
        sim.send("nonsense(\x03")
        sim.expect_exact(">>> ")
        sim.send("x = 5\rx\r")
        sim.expect_exact("5\r\n>>> ")
        # CTRL-D at an empty prompt: soft reboot, code again, and a fresh interpreter forgets x.
        sim.send("\x04")
        sim.expect_exact("soft reboot\r\n")
        sim.expect_exact("code.py output:\r\n")
        enter_repl(sim)
        sim.send("x\r")
        sim.expect_exact("NameError")
        sim.expect_exact(">>> ")
        # SystemExit typed at the prompt is a soft reboot too.
        sim.send("raise SystemExit\r")
        sim.expect_exact("soft reboot\r\n")
        sim.expect_exact(PRESS_ANY_KEY)
    finally:
        stop(sim)


def check_code_file(exe, image, source, expected):
    put_file(image, "code.py", source)
    sim = boot(exe, image)
    try:
        sim.expect_exact("code.py output:\r\n")
        for text in expected:
            sim.expect_exact(text)
        sim.expect_exact(DONE)
        sim.expect_exact(PRESS_ANY_KEY)
        # CTRL-D in the wait runs the program again.
        sim.send("\x04")
        sim.expect_exact("soft reboot\r\n")
        sim.expect_exact("code.py output:\r\n")
        sim.expect_exact(DONE)
    finally:
        stop(sim)


CODE_CASES = [
    ("print('hello from code.py')\n", ["hello from code.py\r\n"]),
    ("print('before')\ndef f():\n    raise ValueError('bad value')\nf()\n",
     ["before\r\n", "Traceback (most recent call last):\r\n", 'File "code.py", line 4', 'File "code.py", line 3',
      "ValueError: bad value\r\n"]),
    ("print('unclosed'\n", ["SyntaxError"]),
]


def main(exe):
    with tempfile.TemporaryDirectory() as workdir:
        image = os.path.join(workdir, "flash.img")
        # First boot creates the volume, with its starter code.py.
        check_prompt(exe, image)
        for source, expected in CODE_CASES:
            check_code_file(exe, image, source, expected)


if __name__ == "__main__":
    main(sys.argv[1])
