#!/usr/bin/python3
# The status bar's Wi-Fi field in the terminal title, on the simulator's pseudo-terminal console: "Wi-Fi: off"
# before a program switches the radio on, the board's address once it has joined, "Wi-Fi: off" again when
# the program switches the radio off, and off after a run that switched it on.
# Usage: wifi_title_pty_test.py PATH-TO-korvane-sim
import os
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
        try:
            sim.expect_exact(title("Wi-Fi: off", "code.py"))
            sim.expect_exact("joining")
            sim.expect_exact(title("127.0.5.2", "code.py"))
            sim.expect_exact("joined 127.0.5.2")
            sim.expect_exact(title("Wi-Fi: off", "code.py"))
            sim.expect_exact(title("127.0.5.2", "code.py"))
            sim.expect_exact("again")
            sim.expect_exact("Code done running.")
            # The run switched the radio on; after it the radio is off and the title says so.
            sim.expect_exact(title("Wi-Fi: off", "Done"))
        finally:
            sim.terminate(force=True)


if __name__ == "__main__":
    main(sys.argv[1])
