#!/usr/bin/env python3
# The world file end to end: buttons pressed through the control FIFO while a program waits, files that are
# refused at start (before any image is touched), and the default world.
# Usage: world_test.py PATH-TO-korvane-sim CHECK
import os
import subprocess
import sys
import tempfile
import threading

SIM = None


def run(workdir, program, world=None, timeout=120):
    path = os.path.join(workdir, "prog.py")
    with open(path, "w") as f:
        f.write(program)
    cmd = [SIM, "run", path] + (["--world", world] if world else [])
    return subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=workdir, text=True)


def expect(cond, what):
    if not cond:
        sys.exit("FAIL: " + what)


def control_fifo(workdir):
    world = os.path.join(workdir, "w.toml")
    with open(world, "w") as f:
        f.write('control = "board.ctl"\n[[button]]\nname = "a"\npin = "GP3"\nto = "supply"\n')
    program = ("import board, digitalio\n"
               "b = digitalio.DigitalInOut(board.GP3)\n"
               "b.switch_to_input(pull=digitalio.Pull.DOWN)\n"
               "print('waiting', b.value)\n"
               "while not b.value: pass\n"
               "print('pressed')\n"
               "while b.value: pass\n"
               "print('released')\n")
    p = run(workdir, program, world)
    line = p.stdout.readline()
    expect(line == "waiting False\n", "first line %r" % line)
    with open(os.path.join(workdir, "board.ctl"), "w") as ctl:
        ctl.write("wiggle a\npress nobody\npress a\n")
        ctl.flush()
        expect(p.stdout.readline() == "pressed\n", "press through the FIFO")
        ctl.write("release a\n")
        ctl.flush()
        expect(p.stdout.readline() == "released\n", "release through the FIFO")
    out, err = p.communicate(timeout=60)
    expect(p.returncode == 0, "status %d" % p.returncode)
    expect("control: not understood: wiggle a" in err and "control: not understood: press nobody" in err,
           "refused control lines are reported: %r" % err)


def refused_files(workdir):
    cases = [
        ("missing.toml", None, "--world '%s': No such file or directory"),
        ("bad.toml", '[[led]]\nname = "x"\npin = "GP23"\n', "bad.toml:3: no pin named 'GP23' on this board"),
        ("syntax.toml", 'record = "a"\nrecord = "b"\n', "syntax.toml:2: "),
        ("open_pw.toml", '[[access_point]]\nssid = "a"\npassword = "secret123"\n',
         "open_pw.toml:3: an open access point has no password"),
        ("short_pw.toml", '[[access_point]]\nssid = "a"\nsecurity = "wpa2"\npassword = "short"\n',
         "short_pw.toml:4: 'password' of wpa2 must be 8 to 64 characters"),
        ("drops.toml", '[[access_point]]\nssid = "a"\nbehaviour = "drops"\n',
         "drops.toml:1: 'drop_at_ms' goes with behaviour \"drops\" and only with it"),
        ("channel.toml", '[[access_point]]\nssid = "a"\nchannel = 15\n',
         "channel.toml:3: 'channel' must be a whole number from 1 to 14"),
        ("bssid.toml", '[[access_point]]\nssid = "a"\nbssid = "02:4b"\n', "bssid.toml:3: 'bssid' must be six hex bytes"),
        ("host.toml", '[[host]]\nname = "pc"\naddress = "10.0.0.1"\n',
         "host.toml:3: 'address' must be a dotted IPv4 address on 127.0.0.0/8"),
    ]
    for name, text, message in cases:
        world = os.path.join(workdir, name)
        if text is not None:
            with open(world, "w") as f:
                f.write(text)
        image = os.path.join(workdir, "never.img")
        p = subprocess.run([SIM, "run", "--image", image, "--world", world], capture_output=True, text=True,
                           cwd=workdir, timeout=60)
        if "%s" in message:
            message = message % world
        expect(p.returncode == 2, "%s: status %d" % (name, p.returncode))
        expect(message in p.stderr, "%s: %r" % (name, p.stderr))
        expect(not os.path.exists(image), "%s: the image was touched" % name)


def default_world(workdir):
    program = ("import board, digitalio\n"
               "b = digitalio.DigitalInOut(board.GP14)\n"
               "b.switch_to_input(pull=digitalio.Pull.UP)\n"
               "led = digitalio.DigitalInOut(board.GP15)\n"
               "led.switch_to_output(True)\n"
               "print(b.value, led.value)\n")
    p = run(workdir, program)
    out, err = p.communicate(timeout=120)
    expect((p.returncode, out) == (0, "True True\n"), "default world: %d %r %r" % (p.returncode, out, err))


def main():
    global SIM
    SIM = os.path.abspath(sys.argv[1])
    check = {"control_fifo": control_fifo, "refused_files": refused_files, "default_world": default_world}[sys.argv[2]]
    with tempfile.TemporaryDirectory() as workdir:
        check(workdir)
    print("ok")


if __name__ == "__main__":
    main()
