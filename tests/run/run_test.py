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
        (["missing.py"], b"missing.py"),
        (["prog.py", "--files", "plain"], b"is not a folder"),
        (["prog.py", "--files", "nowhere"], b"is not a folder"),
        (["prog.py", "--files", "withtxt"], b"code.txt"),
        ([], b"run needs a program"),
        (["prog.py", "--pty"], b"unknown argument"),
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


CHECKS = {f.__name__: f for f in (project, image, refused, interrupt, help_text)}

if __name__ == "__main__":
    exe, check = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory() as workdir:
        CHECKS[check](exe, workdir)
    print("ok")
