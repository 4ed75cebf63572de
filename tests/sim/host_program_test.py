#!/usr/bin/python3
# End-to-end checks of the simulator program korvane-sim: banner, quitting, terminal restore, options.
# Usage: host_program_test.py PATH-TO-korvane-sim CHECK (one of the names in CHECKS below).
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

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


def write(path, data):
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def read(path):
    with open(path, "rb") as f:
        return f.read()


def finish(proc):
    out, err = proc.communicate(timeout=TIMEOUT)
    return proc.returncode, out, err.decode()


FLASH_SIZE = 4 << 20
NOT_FLASH_IMAGES = [
    ("short.img", b"\0" * (1 << 20)),
    ("long.img", random.Random(1).randbytes(FLASH_SIZE + 4096)),
    ("readme.img", (b"# Notes\nSome text that is not a flash image.\n" * 100000)[:FLASH_SIZE]),
    ("noise.img", random.Random(2).randbytes(FLASH_SIZE)),
]


def image_files(exe, workdir):
    """A file that is not a flash image is refused and left as it was, unless --format erases it (and says
    so); a new image is announced; a flash image of the board's own is taken without a word."""
    write(os.path.join(workdir, "prog.py"), "print('ran')\n")
    for name, content in NOT_FLASH_IMAGES:
        write(os.path.join(workdir, name), content)
        for args in (["--image", name], ["run", "prog.py", "--image", name]):
            status, out, err = finish(run_piped(exe, workdir, args))
            assert (status, out) == (2, b"") and f"'{name}' is not a flash image" in err, (args, status, err)
            assert "--format erases it" in err, err
            assert read(os.path.join(workdir, name)) == content, name
        status, out, err = finish(run_piped(exe, workdir, ["run", "prog.py", "--image=" + name, "--format"]))
        assert (status, out) == (0, b"ran\n") and f"formatting '{name}'" in err, (name, status, out, err)
        assert os.path.getsize(os.path.join(workdir, name)) == FLASH_SIZE
        status, out, err = finish(run_piped(exe, workdir, ["drive", "cat", "/code.py", "--image", name]))
        assert (status, out) == (0, b"print('ran')\n"), (status, out, err)
    status, out, err = finish(run_piped(exe, workdir, ["run", "prog.py", "--image", "new.img"]))
    assert (status, out) == (0, b"ran\n") and "'new.img' holds no drive yet" in err, (status, out, err)
    status, out, err = finish(run_piped(exe, workdir, ["run", "prog.py", "--image", "new.img"]))
    assert (status, out, err) == (0, b"ran\n", ""), (status, out, err)


def read_banner(proc):
    line = b""
    while not line.endswith(BANNER.encode()):
        line = proc.stdout.readline()
        assert line, proc.stderr.read()


def image_lock(exe, workdir):
    """While a simulator runs on an image (across its resets too), no other simulator, run or drive command
    may use it; once it has quit, they may."""
    write(os.path.join(workdir, "prog.py"), "print('ran')\n")
    board = run_piped(exe, workdir, ["--image", "board.img"], stdin=subprocess.PIPE)
    read_banner(board)
    others = (["--image", "board.img"], ["run", "prog.py", "--image", "board.img"],
              ["drive", "ls", "--image", "board.img"], ["drive", "put", "prog.py", "--image", "board.img"])
    for args in others:
        status, out, err = finish(run_piped(exe, workdir, args))
        assert (status, out) == (2, b"") and "the flash image 'board.img' is in use by another simulator" in err, \
            (args, status, err)
    board.send_signal(signal.SIGUSR1)  # the reset button: the same process starts the board again
    read_banner(board)
    status, out, err = finish(run_piped(exe, workdir, others[1]))
    assert status == 2 and "in use by another simulator" in err, (status, err)
    board.stdin.close()
    assert board.wait(TIMEOUT) == 0
    status, out, err = finish(run_piped(exe, workdir, ["drive", "cat", "/code.py", "--image", "board.img"]))
    assert (status, out) == (0, b'print("Hello World!")\n'), "the refused run left code.py alone"


def window_openings(log):
    try:
        return read(log).count(b"Safe mode window open")
    except FileNotFoundError:
        return 0


def terminal_keys(exe, workdir):
    """Ctrl-\\ on the simulator's terminal presses the reset button, Ctrl-^ the boot button (in the boot
    window: safe mode), Ctrl-] quits."""
    write(os.path.join(workdir, "prog.py"), "print('ran')\n")
    write(os.path.join(workdir, "settings.toml"), "KORVY_SAFE_MODE_DELAY = 3\n")
    assert finish(run_piped(exe, workdir, ["run", "prog.py", "--image", "keys.img"]))[0] == 0
    assert finish(run_piped(exe, workdir, ["drive", "put", "settings.toml", "--image", "keys.img"]))[0] == 0
    log = os.path.join(workdir, "rtos.log")
    child = spawn_in_terminal(exe, workdir, ["--image", "keys.img", "--log", log])
    child.expect_exact("Press any key to enter the REPL.")
    child.send("\x1c")
    child.expect_exact(BANNER)
    child.expect_exact("Press any key to enter the REPL.")
    assert window_openings(log) == 2
    child.send("\x1c")
    for _ in range(TIMEOUT * 100):
        if window_openings(log) == 3:
            break
        time.sleep(0.01)
    child.send("\x1e")
    child.expect_exact("You pressed the reset button during boot.")
    child.send("\x1d")
    expect_restored_terminal(child, 0)


def elf32(exe, workdir):
    with open(exe, "rb") as f:
        ident = f.read(20)
    assert ident[:4] == b"\x7fELF", ident
    assert ident[4] == 1, "ELFCLASS32 expected"
    assert int.from_bytes(ident[18:20], "little") == 3, "EM_386 expected"


CHECKS = {f.__name__: f for f in (ctrl_c_in_terminal, sigterm_in_terminal, end_of_input,
                                   sigint_without_terminal, options, command_line_errors, image_files, image_lock,
                                   terminal_keys, elf32)}

if __name__ == "__main__":
    exe, check = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory() as workdir:
        CHECKS[check](exe, workdir)
    print("ok")
