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
TIMEOUT = 60  # generous: the collect-on-every-allocation build boots slowly on a loaded machine


def boot(exe, image):
    sim = pexpect.spawn(exe, ["--image", image], timeout=TIMEOUT, encoding="latin-1")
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
        # Paste mode: lines are taken as typed, without auto-indent, and run as one file at CTRL-D.
        sim.send("\x05")
        sim.expect_exact("paste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== ")
        sim.send("def f(a):\r    return a * 7\rprint(f(6))\r\x04")
        sim.expect_exact("42\r\n>>> ")
        sim.send("\x05print('cancelled')\x03")
        sim.expect_exact(">>> ")
        # The raw prompt frames output and error text with 0x04; raw paste grants a window.
        sim.send("\x01")
        sim.expect_exact("raw REPL; CTRL-B to exit\r\n>")
        sim.send("print(1)\x04")
        sim.expect_exact("OK1\r\n\x04\x04>")
        sim.send("1/0\x04")
        sim.expect_exact("OK\x04Traceback (most recent call last):")
        sim.expect_exact("ZeroDivisionError: division by zero\r\n\x04>")
        sim.send("\x05B\x01")
        sim.expect_exact("R\x00>")
        sim.send("\x05A\x01")
        sim.expect_exact("R\x01\x80\x00\x01")
        sim.send("print(2 + 3)\x04")
        sim.expect_exact("5\r\n\x04\x04>")
        # CTRL-D on an empty raw prompt soft-reboots straight back into the raw prompt; no code runs.
        sim.send("\x04")
        sim.expect_exact("OK\r\n")
        sim.expect_exact("soft reboot\r\n")
        sim.expect_exact("raw REPL; CTRL-B to exit\r\n>")
        assert "code.py output" not in sim.before, sim.before
        sim.send("\x02")
        sim.expect_exact(BANNER)
        sim.expect_exact(">>> ")
        # SystemExit typed at the prompt is a soft reboot; a non-integer value is printed first.
        sim.send("raise SystemExit('bye')\r")
        sim.expect_exact("bye\r\n")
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
        # CTRL-D in the wait runs the program again, with what the first run changed undone.
        sim.send("\x04")
        sim.expect_exact("soft reboot\r\n")
        sim.expect_exact("code.py output:\r\n")
        for text in expected:
            sim.expect_exact(text)
        sim.expect_exact(DONE)
    finally:
        stop(sim)


CODE_CASES = [
    ("print('hello from code.py')\n", ["hello from code.py\r\n"]),
    ("print('before')\ndef f():\n    raise ValueError('bad value')\nf()\n",
     ["before\r\n", "Traceback (most recent call last):\r\n", 'File "code.py", line 4', 'File "code.py", line 3',
      "ValueError: bad value\r\n", " | 3@code.py ValueError | "]),
    ("print('unclosed'\n", ["SyntaxError"]),
    # A program that unmounts the root leaves the next run its internal drive.
    ("import os, storage\nprint('root has code.py', 'code.py' in os.listdir('/'))\nstorage.umount('/')\n"
     "print(os.listdir('/'))\n", ["root has code.py True\r\n", "[]\r\n"]),
]


def check_interrupt(exe, image):
    # CTRL-C stops a running program with KeyboardInterrupt; the board then waits as after any end.
    put_file(image, "code.py", "print('looping')\nwhile True:\n    pass\n")
    sim = boot(exe, image)
    try:
        sim.expect_exact("looping\r\n")
        sim.send("\x03")
        sim.expect_exact('File "code.py", line 3')
        sim.expect_exact("KeyboardInterrupt")
        sim.expect_exact(DONE)
        sim.expect_exact(PRESS_ANY_KEY)
    finally:
        stop(sim)


def read_file(image, name):
    got = subprocess.run(["mtype", "-i", f"{image}@@{VOLUME_OFFSET:#x}", f"::/{name}"], check=True,
                         capture_output=True)
    return got.stdout


def boot_to_wait(exe, image):
    sim = boot(exe, image)
    try:
        sim.expect_exact(PRESS_ANY_KEY)
        return sim.before
    finally:
        stop(sim)


def check_boot_file(exe, image):
    put_file(image, "code.py", "print('code')\n")
    put_file(image, "boot.py", "print('boot says hi')\n")
    put_file(image, "boot_out.txt", "stale\n")
    console = boot_to_wait(exe, image)
    assert "boot.py output:\r\nboot says hi\r\n" in console, console
    # boot.py runs before code.py, each in its own interpreter.
    assert console.index("boot says hi") < console.index("code.py output:"), console
    text = read_file(image, "boot_out.txt").decode()
    head = BANNER + "Board ID:raspberrypi_rpi_pico2_w_zephyr\r\nUID:"
    assert text.startswith(head), text
    uid = text[len(head):text.index("\r\n", len(head))]
    assert len(uid) == 64 and all(c in "0123456789ABCDEF" for c in uid), uid
    assert text.endswith("\r\nboot.py output:\r\nboot says hi\r\n"), text
    # Output past the cap: the file is cut to exactly 512 bytes with the notice at the end.
    put_file(image, "boot.py", "for i in range(100):\n    print('line', i)\n")
    boot_to_wait(exe, image)
    text = read_file(image, "boot_out.txt")
    assert len(text) == 512 and text.endswith(b"[truncated due to length]\n"), text
    subprocess.run(["mdel", "-i", f"{image}@@{VOLUME_OFFSET:#x}", "::/boot.py"], check=True)


def check_quit_key(exe, image):
    """Ctrl-] quits the simulator from its terminal, even at the prompt, where Ctrl-C belongs to the board."""
    sim = pexpect.spawn(exe, ["--image", image], timeout=TIMEOUT, encoding="latin-1")
    sim.expect("Press any key to enter the REPL")
    sim.send("\r")
    sim.expect(">>> ")
    sim.send("\x1d")
    sim.expect(pexpect.EOF)
    sim.close()
    assert sim.exitstatus == 0, sim.exitstatus


def main(exe):
    with tempfile.TemporaryDirectory() as workdir:
        image = os.path.join(workdir, "flash.img")
        # First boot creates the volume, with its starter code.py.
        check_prompt(exe, image)
        for source, expected in CODE_CASES:
            check_code_file(exe, image, source, expected)
        check_interrupt(exe, image)
        check_boot_file(exe, image)
        check_quit_key(exe, image)


if __name__ == "__main__":
    main(sys.argv[1])
