#!/usr/bin/python3
# Wi-Fi with the simulator as a user runs it. boards: several simulated boards on one PC share a network;
# each gets its own address (the next free one when two are started with the same --board-index), each
# answers the other's ping, and the address of a board that has gone is handed out again. interrupt: Ctrl-C
# ends a join that waits for a silent access point.
# Usage: wifi_test.py PATH-TO-korvane-sim boards|interrupt
import os
import signal
import subprocess
import sys
import tempfile

WORLD = """[[access_point]]
ssid = "shared"
security = "wpa2"
password = "secret123"
network = 9
"""

HOLDER = """import time, wifi
wifi.radio.connect("shared", "secret123")
print(wifi.radio.ipv4_address)
while True:
    time.sleep(1)
"""

PINGER = """import ipaddress, wifi
r = wifi.radio
r.connect("shared", "secret123")
print(r.ipv4_address)
for other in ("127.0.9.2", "127.0.9.3", "127.0.9.4"):
    print(other, type(r.ping(ipaddress.IPv4Address(other), timeout=0.3)).__name__)
"""

SILENT = """[[access_point]]
ssid = "mute"
security = "wpa2"
password = "secret123"
behaviour = "silent"
"""

WAITER = """import wifi
print("joining")
wifi.radio.connect("mute", "secret123", timeout=60)
"""


def expect(ok, what):
    if not ok:
        print("FAILED:", what)
        sys.exit(1)


# The world and the programs in workdir, and a board running one of them (its air's registry in workdir too).
def lay_out(workdir, world, programs):
    for name, text in [("world.toml", world)] + programs:
        with open(os.path.join(workdir, name), "w") as f:
            f.write(text)


def start(sim, workdir, program, index=0):
    return subprocess.Popen([sim, "run", program, "--world", "world.toml", "--board-index", str(index)], cwd=workdir,
                            env=dict(os.environ, TMPDIR=workdir), stdout=subprocess.PIPE, text=True)


def boards(sim):
    with tempfile.TemporaryDirectory() as workdir:
        lay_out(workdir, WORLD, [("holder.py", HOLDER), ("pinger.py", PINGER)])

        def run(program, index):
            p = start(sim, workdir, program, index)
            p.stdout_text = p.communicate(timeout=120)[0]
            return p

        holder = start(sim, workdir, "holder.py")
        try:
            line = holder.stdout.readline()
            expect(line == "127.0.9.2\n", "the first board's address: %r" % line)
            # The same index while the first board holds .2: the next free address.
            p = run("pinger.py", 0)
            expect(p.stdout_text == "127.0.9.3\n127.0.9.2 float\n127.0.9.3 float\n127.0.9.4 NoneType\n",
                   "a second board: %r" % p.stdout_text)
        finally:
            holder.kill()
            holder.wait()
        # The first board is gone (its lease left behind): its address is free again.
        p = run("pinger.py", 0)
        expect(p.stdout_text == "127.0.9.2\n127.0.9.2 float\n127.0.9.3 NoneType\n127.0.9.4 NoneType\n",
               "after the first board went: %r" % p.stdout_text)
        p = run("pinger.py", 2)
        expect(p.stdout_text.startswith("127.0.9.4\n"), "board index 2: %r" % p.stdout_text)


# The join returns at Ctrl-C with status 1 (not the time-out's 204, a minute later), which ends the program.
def interrupt(sim):
    with tempfile.TemporaryDirectory() as workdir:
        lay_out(workdir, SILENT, [("waiter.py", WAITER)])
        p = start(sim, workdir, "waiter.py")
        expect(p.stdout.readline() == "joining\n", "the program started")
        p.send_signal(signal.SIGINT)
        out, _ = p.communicate(timeout=60)
        expect(p.returncode == 1 and out.endswith("ConnectionError: Unknown failure 1\n"),
               "interrupted join: %d %r" % (p.returncode, out))


if __name__ == "__main__":
    {"boards": boards, "interrupt": interrupt}[sys.argv[2]](os.path.abspath(sys.argv[1]))
    print("ok")
