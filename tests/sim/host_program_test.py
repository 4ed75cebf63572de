#!/usr/bin/python3
# End-to-end checks of the simulator program korvane-sim: banner, quitting, terminal restore, options.
# Usage: host_program_test.py PATH-TO-korvane-sim CHECK (one of the names in CHECKS below).
import os
import signal
import subprocess
import sys
import tempfile

import pexpect

BANNER = "Halvern Korvane 11.0.0-alpha.1 on 2026-09-24; Raspberry Pi Pico 2 with rp2350a\r\n"
TIMEOUT = 30


def spawn_in_terminal(exe, workdir, args=()):
    # Through a shell, so that the terminal's mode after the simulator ends can be read with stty.
    command = " ".join([exe] + list(args)) + "; echo STATUS=$?; stty -a"
    return pexpect.spawn("/bin/sh", ["-c", command], cwd=workdir, timeout=TIMEOUT, encoding="latin-1")


def expect_restored_terminal(child, status):
    child.expect(r"STATUS=(\d+)")
    assert int(child.match.group(1)) == status, f"exit status {child.match.group(1)}, expected {status}"
    child.expect(pexpect.EOF)
    modes = child.before.split()
    for mode in ("icanon", "echo", "isig", "opost"):
        assert mode in modes, f"terminal left with -{mode}: {child.before!r}"


def ctrl_c_in_terminal(exe, workdir):
    # The board's console receives CTRL-C (its run loop takes it as a key, or as KeyboardInterrupt
    # while code runs); the simulator then ends on a signal with the terminal restored.
    child = spawn_in_terminal(exe, workdir)
    child.expect_exact(BANNER)
    child.expect_exact("Press any key to enter the REPL.")
    child.send("\x03")
    child.expect_exact(">>> ")
    with open(f"/proc/{child.pid}/task/{child.pid}/children") as f:
        (simulator,) = f.read().split()
    os.kill(int(simulator), signal.SIGHUP)
    expect_restored_terminal(child, 128 + signal.SIGHUP)


def sigterm_in_terminal(exe, workdir):
    child = spawn_in_terminal(exe, workdir)
    child.expect_exact(BANNER)
    with open(f"/proc/{child.pid}/task/{child.pid}/children") as f:
        (simulator,) = f.read().split()
    os.kill(int(simulator), signal.SIGTERM)
    expect_restored_terminal(child, 128 + signal.SIGTERM)


def run_piped(exe, workdir, args=(), stdin=subprocess.DEVNULL):
    return subprocess.Popen([exe] + list(args), cwd=workdir, stdin=stdin, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)


# The board prints its banner once its filesystem is up; input ends only after that, so the quit on end
# of input does not race the start-up.
def banner_then_end_of_input(exe, workdir, args=()):
    proc = run_piped(exe, workdir, args, stdin=subprocess.PIPE)
    out = b""
    while BANNER.encode() not in out:
        line = proc.stdout.readline()
        assert line, (out, proc.stderr.read())
        out += line
    proc.stdin.close()
    rest = proc.stdout.read()
    err = proc.stderr.read()
    proc.wait(TIMEOUT)
    return proc, out + rest, err


def end_of_input(exe, workdir):
    proc, out, err = banner_then_end_of_input(exe, workdir)
    assert proc.returncode == 0, (proc.returncode, err)


def sigint_without_terminal(exe, workdir):
    proc = run_piped(exe, workdir, stdin=subprocess.PIPE)
    while not proc.stdout.readline().decode().endswith(BANNER):
        pass
    proc.send_signal(signal.SIGINT)
    proc.communicate(timeout=TIMEOUT)
    assert proc.returncode == 0, proc.returncode


def options(exe, workdir):
    proc = run_piped(exe, workdir, ["--help"])
    out, _ = proc.communicate(timeout=TIMEOUT)
    assert proc.returncode == 0 and b"--image" in out and b"--log" in out, out
    for bad in (["--bogus"], ["--image"], ["--log"], ["extra"]):
        proc = run_piped(exe, workdir, bad)
        out, err = proc.communicate(timeout=TIMEOUT)
        assert proc.returncode == 2, (bad, proc.returncode)
        assert b"--help" in err and out == b"", (bad, err, out)
    # The RTOS log goes to the named file, not to the console.
    log = os.path.join(workdir, "rtos.log")
    proc, out, err = banner_then_end_of_input(exe, workdir, ["--log", log, "--image", os.path.join(workdir, "x.img")])
    assert proc.returncode == 0, (out, err)
    with open(log) as f:
        assert "Init heap at" in f.read()
    proc = run_piped(exe, workdir, ["--log", os.path.join(workdir, "missing-dir", "rtos.log")])
    out, err = proc.communicate(timeout=TIMEOUT)
    assert proc.returncode == 1 and b"rtos.log" in err, (proc.returncode, err)


def elf32(exe, workdir):
    with open(exe, "rb") as f:
        ident = f.read(20)
    assert ident[:4] == b"\x7fELF", ident
    assert ident[4] == 1, "ELFCLASS32 expected"
    assert int.from_bytes(ident[18:20], "little") == 3, "EM_386 expected"


CHECKS = {f.__name__: f for f in (ctrl_c_in_terminal, sigterm_in_terminal, end_of_input,
                                   sigint_without_terminal, options, elf32)}

if __name__ == "__main__":
    exe, check = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory() as workdir:
        CHECKS[check](exe, workdir)
    print("ok")
