#!/usr/bin/python3
# End-to-end supervisor behaviour on the simulated board, its console under pexpect's terminal: which code
# file runs, tracebacks kept for the next run, SystemExit, reloads from Python, heap exhaustion, and safe
# mode from the reset and boot buttons (signals to the simulator).
# Usage: supervisor_pty_test.py PATH-TO-korvane-sim CHECK (one of the names in CHECKS below).
import ast
import os
import signal
import subprocess
import sys
import tempfile
import time

import pexpect

BANNER = "Halvern Korvane 11.0.0-alpha.1 on 2026-09-24; Raspberry Pi Pico 2 with rp2350a\r\n"
PRESS_ANY_KEY = "Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
DONE = "\r\nCode done running.\r\n"
LINE_CLEAR = "\x1b[2K\x1b[0G"
VOLUME_OFFSET = 0x181000
TIMEOUT = 60  # generous: the collect-on-every-allocation build boots slowly on a loaded machine
# No boot-time window unless a check asks for one: boots take no real seconds.
NO_WINDOW = "KORVY_SAFE_MODE_DELAY = 0\n"


def mtools_image(image):
    return f"{image}@@{VOLUME_OFFSET:#x}"


def make_image(exe, workdir, files):
    """A fresh image (the board creates its volume on first boot) holding files {name: text}."""
    image = os.path.join(workdir, "flash.img")
    if os.path.exists(image):
        os.remove(image)
    subprocess.run([exe, "run", "--image", image], input=b"", capture_output=True, timeout=TIMEOUT)
    for name in ("code.py", "boot_out.txt"):
        subprocess.run(["mdel", "-i", mtools_image(image), f"::/{name}"], capture_output=True)
    for name, text in files.items():
        src = os.path.join(workdir, "put.tmp")
        with open(src, "w") as f:
            f.write(text)
        subprocess.run(["mcopy", "-o", "-i", mtools_image(image), src, f"::/{name}"], check=True)
    return image


def boot(exe, image, args=()):
    return pexpect.spawn(exe, ["--image", image] + list(args), timeout=TIMEOUT, encoding="latin-1")


def stop(sim):
    sim.terminate(force=True)


def enter_repl(sim):
    sim.expect_exact(PRESS_ANY_KEY)
    sim.send("x")
    sim.expect_exact(">>> ")


def code_files(exe, workdir):
    """code.txt wins over code.py; a doubled extension runs with its warning; SystemExit goes to the prompt."""
    cases = [
        ({"code.py": "print('py')\n", "code.txt": "print('txt')\n"}, ["code.txt output:\r\n", "txt\r\n", DONE],
         "py\r\n"),
        ({"main.py": "print('main')\n", "code.py.txt": "print('doubled')\n"},
         ["main.py output:\r\n", "main\r\n", DONE], "WARNING"),
        ({"code.py.txt": "print('doubled')\n"},
         ["code.py.txt output:\r\n", "doubled\r\n", "WARNING: Your code filename has two extensions\r\n" + DONE],
         None),
    ]
    for files, expected, absent in cases:
        image = make_image(exe, workdir, dict(files, **{"settings.toml": NO_WINDOW}))
        sim = boot(exe, image)
        try:
            for text in expected:
                sim.expect_exact(text)
            sim.expect_exact(PRESS_ANY_KEY)
            assert absent is None or absent not in sim.before, (files, sim.before)
        finally:
            stop(sim)
    image = make_image(exe, workdir, {"settings.toml": NO_WINDOW, "code.py": "import sys\nprint('bye')\nsys.exit()\n"})
    sim = boot(exe, image)
    try:
        sim.expect_exact("bye\r\n")
        sim.expect_exact(DONE)
        sim.expect_exact(BANNER)
        sim.expect_exact(">>> ")
        assert "Press any key" not in sim.before, sim.before
    finally:
        stop(sim)


TRACEBACK_CODE = """import supervisor
prev = supervisor.get_previous_traceback()
print('prev:', repr(prev))
raise ValueError(prev or 'first')
"""
FIRST_TB = 'Traceback (most recent call last):\n  File "code.py", line 4, in <module>\nValueError: first\n'


def traceback(exe, workdir):
    """A run's traceback reaches the next run (and the prompt) through get_previous_traceback, as a copy that
    stays whole when the next traceback carries it in its message."""
    image = make_image(exe, workdir, {"settings.toml": NO_WINDOW, "code.py": TRACEBACK_CODE})
    sim = boot(exe, image)
    try:
        sim.expect_exact("prev: None\r\n")
        sim.expect_exact(FIRST_TB.replace("\n", "\r\n"))
        sim.expect_exact(DONE)
        sim.expect_exact(PRESS_ANY_KEY)
        sim.send("\x04")  # CTRL-D reruns code.py
        sim.expect_exact("soft reboot\r\n")
        sim.expect_exact("code.py output:\r\n")
        sim.expect(r"prev: ('[^\r\n]*')\r\n")
        # Its line ends are as the traceback printer wrote them; the text is the first run's traceback.
        assert ast.literal_eval(sim.match.group(1)).replace("\r\n", "\n") == FIRST_TB, sim.match.group(1)
        second = 'Traceback (most recent call last):\n  File "code.py", line 4, in <module>\nValueError: ' + FIRST_TB
        sim.expect_exact(DONE)
        assert second in sim.before.replace("\r\n", "\n"), sim.before
        enter_repl(sim)
        sim.send("import supervisor\rsupervisor.get_previous_traceback().replace('\\r\\n', '\\n') == %r\r" % (second + "\n"))
        sim.expect_exact("\r\nTrue\r\n>>> ")
        # The status line names where the last program failed.
        sim.send("\x04")
        sim.expect_exact("soft reboot\r\n")
        sim.expect_exact(" | 4@code.py ValueError | ")
    finally:
        stop(sim)


RELOAD_CODE = """import supervisor
reason = supervisor.runtime.run_reason
print('reason', reason)
if reason == supervisor.RunReason.STARTUP:
    supervisor.reload()
    print('not reached')
"""


def reload(exe, workdir):
    """supervisor.reload() reruns at once; the run reason follows CTRL-D in the wait and the prompt."""
    image = make_image(exe, workdir, {"settings.toml": NO_WINDOW, "code.py": RELOAD_CODE})
    sim = boot(exe, image)
    try:
        sim.expect_exact("code.py output:\r\n")
        sim.expect_exact("reason supervisor.RunReason.STARTUP\r\n")
        sim.expect_exact(DONE)
        sim.expect_exact("soft reboot\r\n")
        sim.expect_exact("code.py output:\r\n")
        sim.expect_exact("reason supervisor.RunReason.SUPERVISOR_RELOAD\r\n")
        assert "not reached" not in sim.before, sim.before
        sim.expect_exact(DONE)
        sim.expect_exact(PRESS_ANY_KEY)
        sim.send("\x04")
        sim.expect_exact("reason supervisor.RunReason.REPL_RELOAD\r\n")
        enter_repl(sim)
        sim.send("\x04")
        sim.expect_exact("soft reboot\r\n")
        sim.expect_exact("reason supervisor.RunReason.REPL_RELOAD\r\n")
    finally:
        stop(sim)


def memory(exe, workdir):
    """A program that exhausts the heap gets MemoryError; the board stays up and runs it again."""
    code = "keep = []\nwhile True:\n    keep.append(bytearray(4096))\n"
    image = make_image(exe, workdir, {"settings.toml": NO_WINDOW, "code.py": code})
    sim = boot(exe, image)
    try:
        for _ in range(2):
            sim.expect_exact('  File "code.py", line 3, in <module>\r\nMemoryError: memory allocation failed')
            sim.expect_exact(DONE)
            sim.expect_exact(PRESS_ANY_KEY)
            sim.send("\x04")
        enter_repl(sim)
        sim.send("len(bytearray(100000))\r")
        sim.expect_exact("\r\n100000\r\n>>> ")
    finally:
        stop(sim)


SAFE_MODE_WAIT = (LINE_CLEAR + "Auto-reload is off.\r\nRunning in safe mode! Not running saved code.\r\n"
                  "\r\nYou are in safe mode because:\r\nYou pressed the reset button during boot."
                  "\r\nPress reset to exit safe mode.\r\n\r\n" + PRESS_ANY_KEY)


def wait_for_log(log, text, start):
    """Waits until the RTOS log has text after offset start; returns the offset after it."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        try:
            with open(log, errors="replace") as f:
                content = f.read()
        except FileNotFoundError:  # the simulator has not started yet
            content = ""
        at = content.find(text, start)
        if at >= 0:
            return at + len(text)
        time.sleep(0.02)
    raise AssertionError(f"no {text!r} in the log")


def safe_mode(exe, workdir):
    """The boot button or the reset button inside the start-up window gives SAFE_MODE_USER: neither boot.py
    nor code.py runs, auto-reload is off; the next reset leaves safe mode."""
    files = {"settings.toml": "KORVY_SAFE_MODE_DELAY = 4\n", "boot.py": "print('boot ran')\n",
             "code.py": "print('code ran')\n"}
    image = make_image(exe, workdir, files)
    log = os.path.join(workdir, "rtos.log")
    host_dir = os.path.join(workdir, "host")
    os.mkdir(host_dir)
    sim = boot(exe, image, ["--log", log, "--host-dir", host_dir])
    try:
        seen = wait_for_log(log, "Safe mode window open for 4000 ms", 0)
        os.kill(sim.pid, signal.SIGUSR2)  # the boot button
        sim.expect_exact(SAFE_MODE_WAIT)
        for text in ("boot ran", "code ran", "boot.py output"):
            assert text not in sim.before, sim.before
        # CTRL-D in safe mode only prints the wait block again.
        sim.send("\x04")
        sim.expect_exact("soft reboot\r\n" + SAFE_MODE_WAIT)
        sim.send("x")
        sim.expect_exact(">>> ")
        sim.send("import supervisor\rsupervisor.runtime.autoreload\r")
        sim.expect_exact("\r\nFalse\r\n>>> ")
        # Reset after the window: the board starts normally, and a reset inside that window gives safe mode.
        os.kill(sim.pid, signal.SIGUSR1)
        seen = wait_for_log(log, "Safe mode window open for 4000 ms", seen)
        os.kill(sim.pid, signal.SIGUSR1)
        sim.expect_exact(SAFE_MODE_WAIT)
        assert "code ran" not in sim.before, sim.before
        # The computer may still write the drive in safe mode: no window at the next start.
        host_copy(host_dir, {"settings.toml": NO_WINDOW})
        wait_taken(host_dir)
        os.kill(sim.pid, signal.SIGUSR1)
        sim.expect_exact("boot.py output:\r\nboot ran\r\n")
        sim.expect_exact("code.py output:\r\n")
        sim.expect_exact("code ran\r\n")
        sim.expect_exact("Auto-reload is on.")
    finally:
        stop(sim)


def host_copy(host_dir, files):
    """Copies files {name: text} into the watched folder the way a computer does: whole, renamed in."""
    for name, text in files.items():
        with open(os.path.join(host_dir, "." + name), "w") as f:
            f.write(text)
    for name in files:
        os.rename(os.path.join(host_dir, "." + name), os.path.join(host_dir, name))


def wait_taken(host_dir):
    deadline = time.monotonic() + TIMEOUT
    while os.listdir(host_dir) and time.monotonic() < deadline:
        time.sleep(0.02)
    assert not os.listdir(host_dir), os.listdir(host_dir)


AUTORELOAD_WAIT = LINE_CLEAR + "Auto-reload is on. Simply save files over USB to run them or enter REPL to disable.\r\n"


def autoreload(exe, workdir):
    """A computer's copy stops the running program and reruns it once things are quiet; with
    supervisor.runtime.autoreload off, or while the prompt runs, copies land without a reload."""
    image = make_image(exe, workdir, {"settings.toml": NO_WINDOW, "code.py": "print('v1')\nwhile True:\n    pass\n"})
    host_dir = os.path.join(workdir, "host")
    os.mkdir(host_dir)
    sim = boot(exe, image, ["--host-dir", host_dir])
    try:
        sim.expect_exact("v1\r\n")
        # Two files in one copy: one stop and one restart.
        host_copy(host_dir, {"helper.py": "NAME = 'helper'\n",
                             "code.py": "import supervisor, helper\nprint('v2', helper.NAME, supervisor.runtime.run_reason)\n"})
        sim.expect_exact("\r\nCode stopped by auto-reload. Reloading soon.\r\n")
        sim.expect_exact("soft reboot\r\n")
        sim.expect_exact("v2 helper supervisor.RunReason.AUTO_RELOAD\r\n")
        sim.expect_exact(DONE)
        sim.expect_exact(AUTORELOAD_WAIT)
        # Switched off from Python: the copy lands, the program is not stopped.
        code = ("import os, supervisor\nsupervisor.runtime.autoreload = False\nprint('waiting')\n"
                "while 'flag.txt' not in os.listdir('/'):\n    pass\nprint('flag seen')\n")
        host_copy(host_dir, {"code.py": code})
        sim.expect_exact("waiting\r\n")
        host_copy(host_dir, {"flag.txt": "x"})
        sim.expect_exact("flag seen\r\n")
        sim.expect_exact(DONE)
        sim.expect_exact("Auto-reload is off.\r\n")
        assert "Code stopped" not in sim.before, sim.before
        # At the prompt auto-reload is suspended: the file arrives, the prompt stays.
        sim.send("x")
        sim.expect_exact(">>> ")
        sim.send("import supervisor\rsupervisor.runtime.autoreload = True\r")
        sim.expect_exact(">>> ")
        host_copy(host_dir, {"late.txt": "late"})
        wait_taken(host_dir)
        sim.send("open('/late.txt').read()\r")
        sim.expect_exact("\r\n'late'\r\n>>> ")
        assert "Code stopped" not in sim.before, sim.before
    finally:
        stop(sim)


def sticky(exe, workdir):
    """A next-code request sticky on success runs its file after every successful run (CTRL-D and
    auto-reload alike) and is dropped after the first run that ends with an error."""
    code = "import supervisor\nprint('code')\nsupervisor.set_next_code_file('a.py', sticky_on_success=True)\n"
    image = make_image(exe, workdir, {"settings.toml": NO_WINDOW, "code.py": code, "a.py": "print('a')\n"})
    host_dir = os.path.join(workdir, "host")
    os.mkdir(host_dir)
    sim = boot(exe, image, ["--host-dir", host_dir])
    try:
        sim.expect_exact("code.py output:\r\n")
        sim.expect_exact("code\r\n")
        for _ in range(2):
            sim.expect_exact(PRESS_ANY_KEY)
            sim.send("\x04")
            sim.expect_exact("a.py output:\r\n")
            sim.expect_exact("a\r\n")
        sim.expect_exact(PRESS_ANY_KEY)
        host_copy(host_dir, {"a.py": "raise ValueError('a failed')\n"})
        sim.expect_exact("soft reboot\r\n")
        sim.expect_exact("a.py output:\r\n")
        sim.expect_exact("ValueError: a failed\r\n")
        sim.expect_exact(PRESS_ANY_KEY)
        sim.send("\x04")
        sim.expect_exact("code.py output:\r\n")
        sim.expect_exact("code\r\n")
    finally:
        stop(sim)


CHECKS = {f.__name__: f for f in (code_files, traceback, reload, memory, safe_mode, autoreload, sticky)}

if __name__ == "__main__":
    exe, check = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory() as workdir:
        CHECKS[check](exe, workdir)
    print("ok")
