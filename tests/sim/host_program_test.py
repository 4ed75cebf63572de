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


# Each command line that cannot run: what stderr must say; the status is 2 and stdout stays empty.
COMMAND_LINE_ERRORS = [
    (["--bogus"], "unknown option '--bogus' (see --help)"),
    (["--image"], "--image needs a value"),
    (["--image="], "--image needs a value"),
    (["--log"], "--log needs a value"),
    (["--pty=yes"], "--pty takes no value"),
    (["extra"], "unexpected argument 'extra'"),
    (["--files", "plain"], "--files is not an option of the board"),
    (["run", "prog.py", "--pty"], "--pty is not an option of run"),
    (["run", "prog.py", "other.py"], "unexpected argument 'other.py'"),
    (["run"], "run needs a program, --files or --image"),
    (["--host-dir", "nowhere"], "--host-dir 'nowhere': No such file or directory"),
    (["--host-dir=plain"], "--host-dir 'plain': Not a directory"),
    (["--log", "missing-dir/rtos.log"], "cannot open the log file 'missing-dir/rtos.log': No such file or directory"),
    (["--image", "folder"], "cannot open the flash image 'folder': Is a directory"),
    (["run", "prog.py", "--image=missing-dir/x.img"], "cannot open the flash image 'missing-dir/x.img': No such file"),
    (["--image", "plain"], "'plain' is not a flash image (5 bytes, where a flash image holds 4194304"),
    (["drive"], "drive needs a command"),
    (["drive", "frob"], "unknown drive command 'frob'"),
    (["drive", "df", "extra"], "wrong number of paths for drive df"),
    (["drive", "ls", "--pty"], "--pty is not an option of drive"),
    (["drive", "ls", "--format"], "--format is not an option of drive"),
    (["drive", "ls", "--image", "nowhere.img"], "cannot open the flash image 'nowhere.img': No such file or directory"),
    (["drive", "ls", "--image", "plain"], "'plain' is not a flash image"),
]


def command_line_errors(exe, workdir):
    os.mkdir(os.path.join(workdir, "folder"))
    with open(os.path.join(workdir, "plain"), "w") as f:
        f.write("plain")
    with open(os.path.join(workdir, "prog.py"), "w") as f:
        f.write("print('ran')\n")
    for args, why in COMMAND_LINE_ERRORS:
        proc = run_piped(exe, workdir, args)
        out, err = proc.communicate(timeout=TIMEOUT)
        assert (proc.returncode, out) == (2, b"") and why in err.decode(), (args, proc.returncode, out, err)
        assert err.decode().startswith("korvane-sim: ") and err.count(b"\n") <= 2, (args, err)
    with open(os.path.join(workdir, "plain")) as f:
        assert f.read() == "plain", "a refused image is left as it was"


def options(exe, workdir):
    """--help names every option, --version gives the banner, and --option=VALUE works as --option VALUE."""
    proc = run_piped(exe, workdir, ["--help"])
    out, _ = proc.communicate(timeout=TIMEOUT)
    assert proc.returncode == 0, out
    for needle in (b"--image", b"--format", b"--host-dir", b"--log", b"--pty", b"--files", b"--help", b"--version",
                   b"Ctrl-\\", b"Ctrl-^", b"Ctrl-]", b"drive ls", b"replaces that image's code.py"):
        assert needle in out, (needle, out)
    proc = run_piped(exe, workdir, ["--version"])
    out, _ = proc.communicate(timeout=TIMEOUT)
    assert (proc.returncode, out) == (0, BANNER.encode().rstrip(b"\r\n") + b"\n"), out
    # The RTOS log goes to the named file, not to the console.
    log = os.path.join(workdir, "rtos.log")
    proc, out, err = banner_then_end_of_input(exe, workdir, ["--log=" + log, "--image=" + os.path.join(workdir, "x.img")])
    assert proc.returncode == 0, (out, err)
    with open(log) as f:
        assert "Init heap at" in f.read()


def elf32(exe, workdir):
    with open(exe, "rb") as f:
        ident = f.read(20)
    assert ident[:4] == b"\x7fELF", ident
    assert ident[4] == 1, "ELFCLASS32 expected"
    assert int.from_bytes(ident[18:20], "little") == 3, "EM_386 expected"


CHECKS = {f.__name__: f for f in (ctrl_c_in_terminal, sigterm_in_terminal, end_of_input,
                                   sigint_without_terminal, options, command_line_errors, elf32)}

if __name__ == "__main__":
    exe, check = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory() as workdir:
        CHECKS[check](exe, workdir)
    print("ok")
