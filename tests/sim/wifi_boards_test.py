#!/usr/bin/python3
# Several simulated boards on one PC share a network: each gets its own address (the next free one when
# two are started with the same --board-index), each answers the other's ping, and the address of a board
# that has gone is handed out again.
# Usage: wifi_boards_test.py PATH-TO-korvane-sim
import os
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

PINGER = """import wifi
r = wifi.radio
r.connect("shared", "secret123")
print(r.ipv4_address)
for other in ("127.0.9.2", "127.0.9.3", "127.0.9.4"):
    print(other, type(r.ping(other, timeout=0.3)).__name__)
"""


def expect(ok, what):
    if not ok:
        print("FAILED:", what)
        sys.exit(1)


def main(sim):
    with tempfile.TemporaryDirectory() as workdir:
        env = dict(os.environ, TMPDIR=workdir)
        world = os.path.join(workdir, "world.toml")
        with open(world, "w") as f:
            f.write(WORLD)
        for name, text in (("holder.py", HOLDER), ("pinger.py", PINGER)):
            with open(os.path.join(workdir, name), "w") as f:
                f.write(text)

        def run(program, index):
            return subprocess.run([sim, "run", program, "--world", world, "--board-index", str(index)], cwd=workdir,
                                  env=env, capture_output=True, text=True, timeout=120)

        holder = subprocess.Popen([sim, "run", "holder.py", "--world", world, "--board-index", "0"], cwd=workdir,
                                  env=env, stdout=subprocess.PIPE, text=True)
        try:
            line = holder.stdout.readline()
            expect(line == "127.0.9.2\n", "the first board's address: %r" % line)
            # The same index while the first board holds .2: the next free address.
            p = run("pinger.py", 0)
            expect(p.stdout == "127.0.9.3\n127.0.9.2 float\n127.0.9.3 float\n127.0.9.4 NoneType\n",
                   "a second board: %r %r" % (p.stdout, p.stderr))
        finally:
            holder.kill()
            holder.wait()
        # The first board is gone (its lease left behind): its address is free again.
        p = run("pinger.py", 0)
        expect(p.stdout == "127.0.9.2\n127.0.9.2 float\n127.0.9.3 NoneType\n127.0.9.4 NoneType\n",
               "after the first board went: %r %r" % (p.stdout, p.stderr))
        p = run("pinger.py", 2)
        expect(p.stdout.startswith("127.0.9.4\n"), "board index 2: %r" % p.stdout)
    print("ok")


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]))
