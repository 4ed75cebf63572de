#!/usr/bin/python3
# End-to-end console on the simulated board under a pseudo-terminal: tab completion at the prompt, input()
# and sys.stdin in code.py fed from the terminal, the interrupt character's discarding of typed-ahead input,
# raw paste with its flow control carrying a 10 KiB program, exit() and quit() at the prompt, and a
# paste-mode paste far larger than the board's receive ring (the console makes the sender wait instead of
# dropping bytes).
# Usage: prompt_pty_test.py PATH-TO-korvane-sim
import os
import sys
import tempfile

import pexpect

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "runloop"))
from runloop_pty_test import DONE, PRESS_ANY_KEY, boot, enter_repl, put_file, stop  # noqa: E402

RAW_BANNER = "raw REPL; CTRL-B to exit\r\n>"


def check_tab_completion(exe, image):
    sim = boot(exe, image)
    try:
        enter_repl(sim)
        sim.send("impo\t")
        sim.expect_exact("impo" + "rt ")
        sim.send("tim\t")
        sim.expect_exact("tim" + "e")
        sim.send("\r")
        sim.expect_exact("\r\n>>> ")
        sim.send("time.mo\t")
        sim.expect_exact("time.mo" + "notonic")
        sim.send("() > 0\r")
        sim.expect_exact("True\r\n>>> ")
        # Several candidates with nothing more in common: listed, then the prompt and the line again.
        sim.send("time.s\t")
        sim.expect_exact("\r\nsleep           struct_time\r\n>>> time.s")
        sim.send("\x03")
        sim.expect_exact(">>> ")
    finally:
        stop(sim)


def check_input_in_code_file(exe, image):
    put_file(image, "code.py",
             "import sys\n"
             "try:\n"
             "    input('first? ')\n"
             "except KeyboardInterrupt:\n"
             "    print('interrupted')\n"
             "name = input('name? ')\n"
             "print('hello', name)\n"
             "print(repr(sys.stdin.readline()))\n"
             "input()\n")
    sim = boot(exe, image)
    try:
        sim.expect_exact("code.py output:\r\n")
        # CTRL-C is the armed interrupt character while code runs: input() ends in KeyboardInterrupt.
        sim.expect_exact("first? ")
        sim.send("ab\x03")
        sim.expect_exact("interrupted\r\n")
        sim.expect_exact("name? ")
        sim.send("bob\r")
        sim.expect_exact("bob\r\nhello bob\r\n")
        sim.send("line\r")
        sim.expect_exact("'line\\n'\r\n")
        # CTRL-D on an empty line ends input().
        sim.send("\x04")
        sim.expect_exact('File "code.py", line 9')
        sim.expect_exact("EOFError")
        sim.expect_exact(DONE)
        sim.expect_exact(PRESS_ANY_KEY)
    finally:
        stop(sim)


def check_interrupt_discards_typed_ahead(exe, image):
    # Typed ahead while code runs, then CTRL-C: the stopped program's input is gone, so the wait takes the
    # next key (CTRL-D, a reload) rather than the "x" typed earlier (which would enter the prompt).
    put_file(image, "code.py", "print('busy')\nwhile True:\n    pass\n")
    sim = boot(exe, image)
    try:
        sim.expect_exact("busy\r\n")
        sim.send("xyz\x03")
        sim.expect_exact("KeyboardInterrupt")
        sim.expect_exact(PRESS_ANY_KEY)
        sim.send("\x04")
        sim.expect_exact("soft reboot\r\n")
        sim.expect_exact("busy\r\n")
    finally:
        stop(sim)


def read_bytes(sim, n):
    """The next n bytes from the board, whatever they are (expect keeps what it read ahead)."""
    sim.expect("(?s).{%d}" % n)
    return sim.match.group(0).encode("latin-1")


def raw_paste(sim, program):
    """Sends program as a host tool does, never past the window granted; returns the grants received."""
    sim.send("\x05A\x01")
    sim.expect_exact("R\x01")
    window = int.from_bytes(read_bytes(sim, 2), "little")
    assert window == 128, window
    grants = 0
    remain = 0
    sent = 0
    while sent < len(program):
        if remain == 0:
            got = read_bytes(sim, 1)
            assert got == b"\x01", got  # a grant; 0x04 would be the board giving up
            grants += 1
            remain = window
        chunk = program[sent:sent + remain]
        sim.send(chunk)
        sent += len(chunk)
        remain -= len(chunk)
    sim.send("\x04")
    # Grants for the last full windows may still be on their way; the end of input is acknowledged with 0x04.
    while (got := read_bytes(sim, 1)) == b"\x01":
        grants += 1
    assert got == b"\x04", got
    return grants


def check_raw_paste_flow_control(exe, image):
    lines = ["total = 0\n"] + [f"total += {i}  # a line of the program, number {i:05d}\n" for i in range(260)]
    program = "".join(lines) + "print('total', total)\n"
    assert len(program) >= 10 * 1024, len(program)
    sim = boot(exe, image)
    try:
        enter_repl(sim)
        sim.send("\x01")
        sim.expect_exact(RAW_BANNER)
        grants = raw_paste(sim, program)
        # The first grant came with the window size; then one after every 128 bytes received.
        assert grants == 1 + len(program) // 128, (grants, len(program))
        sim.expect_exact(f"total {sum(range(260))}\r\n\x04\x04>")
        # The prompt carries on: an ordinary raw program after the paste.
        sim.send("print(1)\x04")
        sim.expect_exact("OK1\r\n\x04\x04>")
        sim.send("\x02")
        sim.expect_exact(">>> ")
    finally:
        stop(sim)


def check_exit_at_prompt(exe, image):
    # exit() and quit() leave the prompt as Ctrl-D does: a soft reboot that runs the code file again.
    put_file(image, "code.py", "print('ran')\n")
    sim = boot(exe, image)
    try:
        for leave in ("exit()", "quit()"):
            enter_repl(sim)
            sim.send(leave + "\r")
            sim.expect_exact("soft reboot\r\n")
            sim.expect_exact("ran\r\n")
    finally:
        stop(sim)


def check_large_paste_mode_paste(exe, image):
    lines = ["total = 0"] + ["total += %d" % i for i in range(700)] + ["print('total', total)"]
    program = "\r".join(lines) + "\r"
    assert len(program) > 9000
    put_file(image, "code.py", "print('ready')\n")
    sim = boot(exe, image)
    try:
        enter_repl(sim)
        sim.send("\x05")
        sim.expect_exact("paste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== ")
        sim.send(program + "\x04")
        sim.expect_exact("total %d\r\n>>> " % sum(range(700)), timeout=60)
    finally:
        stop(sim)


def main(exe):
    with tempfile.TemporaryDirectory() as workdir:
        image = os.path.join(workdir, "flash.img")
        check_tab_completion(exe, image)
        check_raw_paste_flow_control(exe, image)
        check_input_in_code_file(exe, image)
        check_interrupt_discards_typed_ahead(exe, image)
        check_exit_at_prompt(exe, image)
        check_large_paste_mode_paste(exe, image)


if __name__ == "__main__":
    main(sys.argv[1])
