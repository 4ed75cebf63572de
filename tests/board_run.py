#!/usr/bin/env python3
# Runs one board test: tests/board/<topic>/<name>.py with `korvane-sim run`, the folder <name>/ beside it (if
# any) copied onto the drive first, then <name>.then.py (if any) as a second boot of the same flash image.
# Their output, with "[status N]" after a run that ended with N != 0, must equal <name>.exp, or, without one,
# CPython's output of the same scripts run from a copy of the folder.
# With <name>.toml beside it, every boot gets it as its world (--world; relative paths in it, such as the LED
# record, land in the run's folder), and <name>.record.py, if any, is then run as
# `record.py RECORD TRANSCRIPT` with the record file and the board's transcript: its output takes the
# transcript's place (the world names it record = "record.txt"; the checker looks at what only the record shows, such as LED timing, and prints what is deterministic).
# Usage: board_run.py PATH-TO-korvane-sim SCRIPT; with --record, the board's transcript is written to <name>.exp
# (check it by eye before committing it).
import os
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 240  # the collect-on-every-allocation build boots slowly on a loaded machine


def stages(script):
    then = script[:-3] + ".then.py"
    return [script] + ([then] if os.path.exists(then) else [])


def transcript(results):
    text = ""
    for status, out in results:
        text += out + ("[status %d]\n" % status if status != 0 else "")
    return text


def run_board(sim, script, files, workdir):
    env = dict(os.environ, TMPDIR=workdir)
    image = os.path.join(workdir, "board.img")
    results = []
    for i, stage in enumerate(stages(script)):
        cmd = [sim, "run", stage, "--image", image]
        if os.path.exists(script[:-3] + ".toml"):
            cmd += ["--world", script[:-3] + ".toml"]
        if i == 0 and files:
            cmd += ["--files", files]
        p = subprocess.run(cmd, capture_output=True, timeout=TIMEOUT, env=env, cwd=workdir)
        results.append((p.returncode, p.stdout.decode("utf-8", "replace")))
        if p.returncode == 2:  # the run could not start: say why (without the run's temporary folder)
            results.append((0, p.stderr.decode("utf-8", "replace").replace(workdir, "WORKDIR")))
            break
    text = transcript(results)
    checker = script[:-3] + ".record.py"
    if os.path.exists(checker):
        with open(os.path.join(workdir, "transcript.txt"), "w", encoding="utf-8") as f:
            f.write(text)
        p = subprocess.run(["/usr/bin/python3", checker, os.path.join(workdir, "record.txt"),
                            os.path.join(workdir, "transcript.txt")], capture_output=True, timeout=60)
        text = p.stdout.decode("utf-8", "replace") + p.stderr.decode("utf-8", "replace")
    return text


def run_cpython(script, files, workdir):
    host = os.path.join(workdir, "host")
    if files:
        shutil.copytree(files, host)
    else:
        os.makedirs(host)
    results = []
    for stage in stages(script):
        shutil.copy(stage, os.path.join(host, "code.py"))
        p = subprocess.run(["/usr/bin/python3", "code.py"], capture_output=True, timeout=60, cwd=host,
                           env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
        results.append((p.returncode, p.stdout.decode("utf-8", "replace")))
    return transcript(results)


def main():
    sim, script = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    record = "--record" in sys.argv[3:]
    files = script[:-3]
    files = files if os.path.isdir(files) else None
    exp_path = script[:-3] + ".exp"
    with tempfile.TemporaryDirectory() as workdir:
        got = run_board(sim, script, files, workdir)
        if record:
            with open(exp_path, "w", encoding="utf-8") as f:
                f.write(got)
        if os.path.exists(exp_path):
            with open(exp_path, encoding="utf-8") as f:
                want = f.read()
        else:
            want = run_cpython(script, files, workdir)
    if got == want:
        return 0
    print("--- expected\n%s--- got\n%s" % (want, got))
    return 1


if __name__ == "__main__":
    sys.exit(main())
