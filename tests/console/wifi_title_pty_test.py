#!/usr/bin/python3
# The status bar's Wi-Fi field in the terminal title, on the simulator's pseudo-terminal console: "Wi-Fi: off"
# before a program switches the radio on, the board's address once it has joined, "Wi-Fi: off" again when
# the program switches the radio off, and off after a run that switched it on.
# Usage: wifi_title_pty_test.py PATH-TO-korvane-sim
import io
import os
import re
import subprocess
import sys
import tempfile

import pexpect

BANNER = "Halvern Korvane 11.0.0-alpha.1 on 2026-09-24; Raspberry Pi Pico 2 with rp2350a\r\n"
VOLUME_OFFSET = 0x181000
TIMEOUT = 60

WORLD = """[[access_point]]
ssid = "home"
security = "wpa2"
password = "secret123"
network = 5
"""

CODE = """import time
import wifi
print("joining")
wifi.radio.connect("home", "secret123")
print("joined", wifi.radio.ipv4_address)
time.sleep(0.5)
wifi.radio.enabled = False
time.sleep(0.5)
wifi.radio.enabled = True
wifi.radio.connect("home", "secret123")
print("again")
"""


STATUS_TITLE = re.compile("\x1b\\][^\x1b]*\x1b\\\\")  # the status bar, sent as a terminal title


def title(field, run_state):
    return "\x1b]0;\xf0\x9f\x90\x8d%s | %s | 11.0.0-alpha.1\x1b\\" % (field, run_state)


def put_file(image, name, text):
    src = image + "." + name
    with open(src, "w") as f:
        f.write(text)
    subprocess.run(["mcopy", "-o", "-i", f"{image}@@{VOLUME_OFFSET:#x}", src, f"::/{name}"], check=True)
    os.remove(src)


def main(exe):
    with tempfile.TemporaryDirectory() as workdir:
        image = os.path.join(workdir, "flash.img")
        world = os.path.join(workdir, "world.toml")
        with open(world, "w") as f:
            f.write(WORLD)
        env = dict(os.environ, TMPDIR=workdir)  # the air's registry of addresses stays in this test
        sim = pexpect.spawn(exe, ["--image", image], timeout=TIMEOUT, encoding="latin-1", env=env)
        sim.expect_exact(BANNER)
        sim.expect_exact("Code done running.")
        sim.terminate(force=True)
        put_file(image, "code.py", CODE)
        sim = pexpect.spawn(exe, ["--image", image, "--world", world], timeout=TIMEOUT, encoding="latin-1", env=env)
        seen = io.StringIO()
        sim.logfile_read = seen
        try:
            sim.expect_exact("joined 127.0.5.2")
            sim.expect_exact("again")
            sim.expect_exact(title("Wi-Fi: off", "Done"))  # the run switched the radio on: after it, off
        finally:
            sim.terminate(force=True)
        # The bar is redrawn from the background queue, so a title may come before or after the line printed
        # at the same moment, or only with the run's end; the Wi-Fi fields themselves come in this order.
        fields = [t.split("\x8d", 1)[1].split(" | ")[0] for t in STATUS_TITLE.findall(seen.getvalue())]
        want = ["Wi-Fi: off", "127.0.5.2", "Wi-Fi: off", "127.0.5.2", "Wi-Fi: off"]
        at = 0
        for field in fields:
            if at < len(want) and field == want[at]:
                at += 1
        assert at == len(want) and fields[-1] == "Wi-Fi: off", "fields %r, missing %r" % (fields, want[at:])

if __name__ == "__main__":
    main(sys.argv[1])
