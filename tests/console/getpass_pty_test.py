#!/usr/bin/python3
# getpass on the simulated board, typed at its console under a pseudo-terminal: the prompt shows, the
# typed text never does (editing keys work on it), Ctrl-D on an empty line is EOFError, Ctrl-C stops it.
# Usage: getpass_pty_test.py PATH-TO-korvane-sim
import os
import re
import subprocess
import sys
import tempfile

import pexpect

BANNER = "Halvern Korvane 11.0.0-alpha.1 on 2026-09-24; Raspberry Pi Pico 2 with rp2350a\r\n"
VOLUME_OFFSET = 0x181000
TIMEOUT = 60

CODE = """import getpass
p = getpass.getpass("PIN: ")
print("got", len(p), p[::-1])
try:
    getpass.getpass()
except EOFError:
    print("eof")
try:
    getpass.getpass(prompt="again: ")
except KeyboardInterrupt:
    print("interrupted")
"""


def put_file(image, name, text):
    src = image + "." + name
    with open(src, "w") as f:
        f.write(text)
    subprocess.run(["mcopy", "-o", "-i", f"{image}@@{VOLUME_OFFSET:#x}", src, f"::/{name}"], check=True)
    os.remove(src)


STATUS_TITLE = re.compile("\x1b\\][^\x1b]*\x1b\\\\")  # the status bar, sent as a terminal title


def expect_next(sim, text):
    """The console's next output (status-bar titles aside) is exactly text: nothing typed was echoed."""
    sim.expect_exact(text)
    rest = STATUS_TITLE.sub("", sim.before)
    assert rest == "", repr(rest)


def main(exe):
    with tempfile.TemporaryDirectory() as workdir:
        image = os.path.join(workdir, "flash.img")
        # A first boot creates the volume; then code.py is ours.
        sim = pexpect.spawn(exe, ["--image", image], timeout=TIMEOUT, encoding="latin-1")
        sim.expect_exact(BANNER)
        sim.expect_exact("Code done running.")
        sim.terminate(force=True)
        put_file(image, "code.py", CODE)
        sim = pexpect.spawn(exe, ["--image", image], timeout=TIMEOUT, encoding="latin-1")
        try:
            sim.expect_exact("code.py output:\r\n")
            expect_next(sim, "PIN: ")
            # Backspace over an ASCII and a two-byte character; a cursor key's sequence is dropped.
            sim.send("ab\x7fc")
            sim.send("\xc3\xa9\x7f")  # latin-1 text: the UTF-8 bytes of one character
            sim.send("\x1b[Dd\r")
            expect_next(sim, "\r\ngot 3 dca\r\n")
            expect_next(sim, "Password: ")
            sim.send("\x04")
            expect_next(sim, "eof\r\n")
            expect_next(sim, "again: ")
            sim.send("secret\x03")
            expect_next(sim, "interrupted\r\n")
            sim.expect_exact("Code done running.")
            assert "secret" not in sim.before, repr(sim.before)
        finally:
            sim.terminate(force=True)


if __name__ == "__main__":
    main(sys.argv[1])
