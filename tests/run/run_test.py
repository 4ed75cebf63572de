#!/usr/bin/python3
# End-to-end checks of the simulator's one-shot mode, `korvane-sim run`: a host folder on the drive, the
# program's output on stdout with plain line feeds, the exit status, and the runs it refuses.
# Usage: run_test.py PATH-TO-korvane-sim CHECK (one of the names in CHECKS below).
import os
import signal
import subprocess
import sys
import tempfile
import time

TIMEOUT = 120  # the collect-on-every-allocation build boots slowly on a loaded machine


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def run(exe, workdir, args, stdin=b""):
    env = dict(os.environ, TMPDIR=os.path.join(workdir, "tmp"))
    os.makedirs(env["TMPDIR"], exist_ok=True)
    proc = subprocess.run([exe, "run"] + args, cwd=workdir, input=stdin, capture_output=True, timeout=TIMEOUT,
                          env=env)
    # The temporary image goes with the run.
    assert os.listdir(env["TMPDIR"]) == [], os.listdir(env["TMPDIR"])
    return proc


def project(exe, workdir):
    """A project folder with lib/, a package and a helper beside the program; plain line feeds; statuses."""
    proj = os.path.join(workdir, "proj")
    write(os.path.join(proj, "lib", "helper.py"), "X = 5\n")
    write(os.path.join(proj, "lib", "pkg", "__init__.py"), "from pkg.inner import NAME\n")
    write(os.path.join(proj, "lib", "pkg", "inner.py"), "NAME = 'inner'\n")
    write(os.path.join(proj, "util.py"), "def twice(x):\n    return 2 * x\n")
    write(os.path.join(proj, "data", "notes.txt"), "x" * 3000)  # more than one write piece
    write(os.path.join(proj, "code.py"), "print('the folder code.py must not run')\n")
    cases = [
        ("import helper, pkg, util\nprint(helper.X, pkg.NAME, util.twice(21))\nprint('a\\r\\nb\\rc')\n",
         b"5 inner 42\na\nb\rc\n", 0),
        ("import os\nprint(os.stat('/data/notes.txt')[6])\n", b"3000\n", 0),
        ("print('before')\ndef f():\n    1/0\nf()\n",
         b'before\nTraceback (most recent call last):\n  File "code.py", line 4, in <module>\n'
         b'  File "code.py", line 3, in f\nZeroDivisionError: division by zero\n', 1),
        ("import sys\nprint('out')\nsys.exit(3)\n", b"out\n", 3),
        ("raise SystemExit\n", b"", 0),
    ]
    for source, out, status in cases:
        write(os.path.join(workdir, "prog.py"), source)
        proc = run(exe, workdir, ["prog.py", "--files", "proj"])
        assert (proc.stdout, proc.returncode) == (out, status), (source, proc.stdout, proc.returncode, proc.stderr)


def image(exe, workdir):
    """With --image the files stay on it: a later run without a program runs the drive's own code.py."""
    write(os.path.join(workdir, "prog.py"), "import helper\nprint(helper.X)\n")
    write(os.path.join(workdir, "proj", "helper.py"), "X = 'kept'\n")
    proc = run(exe, workdir, ["prog.py", "--files", "proj", "--image", "board.img"])
    assert (proc.stdout, proc.returncode) == (b"kept\n", 0), proc
    proc = run(exe, workdir, ["--image", "board.img"])
    assert (proc.stdout, proc.returncode) == (b"kept\n", 0), proc


def refused(exe, workdir):
    """Runs that cannot happen say why on stderr and end with status 2, before or without running anything."""
    write(os.path.join(workdir, "prog.py"), "print('ran')\n")
    write(os.path.join(workdir, "withtxt", "code.txt"), "print('txt')\n")
    write(os.path.join(workdir, "plain"), "")
    cases = [
        (["missing.py"], b"cannot read the program 'missing.py': No such file or directory"),
        (["prog.py", "--files", "plain"], b"--files 'plain': Not a directory"),
        (["prog.py", "--files", "nowhere"], b"--files 'nowhere': No such file or directory"),
        (["prog.py", "--files", "withtxt"], b"code.txt"),
        ([], b"run needs a program"),
        (["prog.py", "--pty"], b"--pty is not an option of run"),
    ]
    for args, why in cases:
        proc = run(exe, workdir, args)
        assert proc.returncode == 2 and why in proc.stderr and proc.stdout == b"", (args, proc)


def interrupt(exe, workdir):
    """The first SIGINT is Ctrl-C for the program: KeyboardInterrupt, its traceback, status 130."""
    write(os.path.join(workdir, "prog.py"), "print('looping')\nwhile True:\n    pass\n")
    proc = subprocess.Popen([exe, "run", "prog.py"], cwd=workdir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    assert proc.stdout.readline() == b"looping\n"
    proc.send_signal(signal.SIGINT)
    out, err = proc.communicate(timeout=TIMEOUT)
    assert proc.returncode == 130, (proc.returncode, out, err)
    assert out.startswith(b"Traceback (most recent call last):\n") and b"KeyboardInterrupt" in out, out


def help_text(exe, workdir):
    out = subprocess.run([exe, "--help"], capture_output=True, timeout=TIMEOUT).stdout
    for needle in (b"run [FILE.py]", b"--files DIR", b"SIGUSR1", b"SIGUSR2"):
        assert needle in out, (needle, out)


RUNTIME_CODE = """import supervisor
r = supervisor.runtime
print(r.run_reason, r.usb_connected, r.serial_connected, r.serial_bytes_available)
print(r.ble_workflow, r.rgb_status_brightness, r.display, supervisor.SafeModeReason)
r.autoreload = False
print(r.autoreload)
r.autoreload = True
print(r.autoreload)
for attempt in (lambda: r.safe_mode_reason, lambda: setattr(r, 'ble_workflow', True),
                lambda: setattr(r, 'rgb_status_brightness', 1), lambda: supervisor.set_usb_identification('x')):
    try:
        attempt()
    except NotImplementedError:
        print('NotImplementedError')
t = supervisor.ticks_ms()
print(type(t).__name__, 2**29 - 65536 <= t < 2**29)
print(type(supervisor.status_bar).__name__, supervisor.status_bar.console, supervisor.StatusBar)
for args, kw in ((5,), {}), (('missing.py',), {}), (('code.py',), {'working_directory': '/nowhere'}), \
        (('code.py',), {'working_directory': 3}), ((), {}), (('code.py',), {'bogus': 1}):
    try:
        supervisor.set_next_code_file(*args, **kw)
    except (TypeError, ValueError) as e:
        print(type(e).__name__, e)
"""
RUNTIME_OUT = b"""supervisor.RunReason.STARTUP False True 0
False 0 None None
False
True
NotImplementedError
NotImplementedError
NotImplementedError
NotImplementedError
int True
StatusBar True <class 'StatusBar'>
TypeError filename must be of type str or None, not int
ValueError File not found
ValueError Invalid working_directory
TypeError working_directory must be of type str or None, not int
TypeError 'filename' argument required
TypeError unexpected keyword argument 'bogus'
"""


def runtime(exe, workdir):
    """supervisor.runtime's members, ticks_ms right after start, and set_next_code_file's argument errors."""
    write(os.path.join(workdir, "prog.py"), RUNTIME_CODE)
    proc = run(exe, workdir, ["prog.py"])
    assert (proc.stdout, proc.returncode) == (RUNTIME_OUT, 0), (proc.stdout.decode(), proc.stderr)


# Each program stops by itself once the run reason (which survives runs) shows it ran before.
NEXT_CODE_CASES = [
    # A request with reload_on_success runs its file next, in its directory; then the default list again.
    ({"code.py": "import supervisor\n"
                 "if supervisor.runtime.run_reason == supervisor.RunReason.STARTUP:\n"
                 "    supervisor.set_next_code_file('/sub/second.py', working_directory='/sub', reload_on_success=True)\n"
                 "    supervisor.reload()\n"
                 "print('code', supervisor.runtime.run_reason)\n",
      "sub/second.py": "import os, supervisor\nprint('second', os.getcwd(), supervisor.runtime.run_reason)\n"},
     b"second /sub supervisor.RunReason.SUPERVISOR_RELOAD\ncode supervisor.RunReason.SUPERVISOR_RELOAD\n"),
    # A request without options lasts one run; set_next_code_file(None) clears one.
    ({"code.py": "import supervisor\n"
                 "if supervisor.runtime.run_reason == supervisor.RunReason.STARTUP:\n"
                 "    supervisor.set_next_code_file('other.py')\n"
                 "    supervisor.set_next_code_file(None)\n"
                 "    supervisor.reload()\n"
                 "print('code again')\n",
      "other.py": "print('other must not run')\n"},
     b"code again\n"),
    ({"code.py": "import supervisor\n"
                 "if supervisor.runtime.run_reason == supervisor.RunReason.STARTUP:\n"
                 "    supervisor.set_next_code_file('other.py')\n"
                 "    supervisor.reload()\n"
                 "print('code again')\n",
      "other.py": "import supervisor\nprint('other')\nsupervisor.reload()\n"},
     b"other\ncode again\n"),
    # reload_on_error reruns at once after an uncaught exception; the traceback reaches the next run.
    ({"code.py": "import supervisor\n"
                 "if supervisor.runtime.run_reason == supervisor.RunReason.STARTUP:\n"
                 "    supervisor.set_next_code_file('bad.py', reload_on_error=True)\n"
                 "    supervisor.reload()\n"
                 "print('code, previous:', supervisor.get_previous_traceback().splitlines()[-1])\n",
      "bad.py": "raise KeyError('bad')\n"},
     b"Traceback (most recent call last):\n  File \"bad.py\", line 1, in <module>\nKeyError: bad\n"
     b"code, previous: KeyError: bad\n"),
]


def next_code(exe, workdir):
    """set_next_code_file: the file, its directory and options decide what runs next and for how long."""
    for files, out in NEXT_CODE_CASES:
        proj = os.path.join(workdir, "proj%d" % NEXT_CODE_CASES.index((files, out)))
        for name, text in files.items():
            write(os.path.join(proj, name), text)
        proc = run(exe, workdir, ["--files", proj])
        assert (proc.stdout, proc.returncode) == (out, 0), (files, proc.stdout.decode(), proc.stderr)


SETTINGS_TOML = """A = 5
B = "h\\u00e9 # not a comment"
C = true
D = hello  # bare text
E = -1.5e1
F = 0x10
[table]
G = 1
"""
SETTINGS_CODE = """import os, supervisor
for key in 'ABCDEFG':
    print(key, repr(os.getenv(key)), end=' ')
    try:
        print(repr(supervisor.get_setting(key, 'dflt')))
    except ValueError as e:
        print('ValueError', e)
print(os.getenv('A', 1), os.getenv(key='Z', default=2), supervisor.get_setting('Z'))
"""
SETTINGS_OUT = """A '5' 5
B 'h\u00e9 # not a comment' 'h\u00e9 # not a comment'
C 'true' True
D 'hello' ValueError Invalid value
E '-1.5e1' -15.0
F '0x10' 16
G None 'dflt'
5 2 None
""".encode()

# One frame with n locals needs about 4 n bytes of the frame stack.
FRAME_CODE = """import sys
def attempt(n):
    g = {}
    exec("def f():\\n" + "".join("    a%d = %d\\n" % (i, i) for i in range(n)) + "    return a0\\n", g)
    try:
        g['f']()
        return 'ok'
    except RuntimeError:
        return 'RuntimeError'
print(attempt(300), attempt(700))
"""


def settings(exe, workdir):
    """settings.toml reaches os.getenv as text and get_setting as typed values; the interpreter's frame stack
    takes its size from KORVY_PYSTACK_SIZE."""
    write(os.path.join(workdir, "proj", "settings.toml"), SETTINGS_TOML)
    write(os.path.join(workdir, "prog.py"), SETTINGS_CODE)
    proc = run(exe, workdir, ["prog.py", "--files", "proj"])
    assert (proc.stdout, proc.returncode) == (SETTINGS_OUT, 0), (proc.stdout.decode(), proc.stderr)
    write(os.path.join(workdir, "prog.py"), FRAME_CODE)
    for size, out in (("", b"ok RuntimeError\n"), ("KORVY_PYSTACK_SIZE = 1024\n", b"RuntimeError RuntimeError\n"),
                      ("KORVY_PYSTACK_SIZE = 4096\n", b"ok ok\n"), ("KORVY_PYSTACK_SIZE = 99999999\n", b"ok RuntimeError\n")):
        write(os.path.join(workdir, "proj", "settings.toml"), size)
        proc = run(exe, workdir, ["prog.py", "--files", "proj"])
        assert (proc.stdout, proc.returncode) == (out, 0), (size, proc)


def wait_for_log(log, text, start=0):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        try:
            with open(log, errors="replace") as f:
                content = f.read()
        except FileNotFoundError:
            content = ""
        at = content.find(text, start)
        if at >= 0:
            return at + len(text)
        time.sleep(0.02)
    raise AssertionError(f"no {text!r} in the log")


def reset(exe, workdir):
    """The reset button during a run restarts the board on the same drive, now with the boot window that a
    debug start skips; pressed inside that window it gives safe mode, which the run reports on stderr with
    status 2."""
    write(os.path.join(workdir, "prog.py"), "print('started')\nwhile True:\n    pass\n")
    write(os.path.join(workdir, "proj", "settings.toml"), "KORVY_SAFE_MODE_DELAY = 4\n")
    log = os.path.join(workdir, "rtos.log")
    proc = subprocess.Popen([exe, "run", "prog.py", "--files", "proj", "--log", log], cwd=workdir,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        assert proc.stdout.readline() == b"started\n"
        assert "Safe mode window open" not in open(log).read()
        proc.send_signal(signal.SIGUSR1)
        wait_for_log(log, "Safe mode window open for 4000 ms")
        proc.send_signal(signal.SIGUSR1)
        out, err = proc.communicate(timeout=TIMEOUT)
    finally:
        proc.kill()
    assert proc.returncode == 2 and out == b"", (proc.returncode, out, err)
    assert err.endswith(b"korvane-sim: the board is in safe mode and runs no code:\n\nYou are in safe mode because:\n"
                        b"You pressed the reset button during boot.\nPress reset to exit safe mode.\n"), err


CHECKS = {f.__name__: f for f in (project, image, refused, interrupt, help_text, runtime, next_code, settings,
                                   reset)}

if __name__ == "__main__":
    exe, check = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory() as workdir:
        CHECKS[check](exe, workdir)
    print("ok")
