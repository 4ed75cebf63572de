#!/usr/bin/env python3
# Imports every Python test script of the project on the simulated board twice: once from its source and
# once as the .qnb file qnb-cross writes for it. Both runs must print the same, module for module.
# Usage: board_roundtrip.py KORVANE_SIM QNB_CROSS SCRIPTS_DIR
import os
import subprocess
import sys
import tempfile

TIMEOUT = 600

DRIVER = """import gc
import sys
for name in %r:
    print('==', name)
    try:
        __import__(name)
    except BaseException as e:
        print('!!', type(e).__name__, e)
    sys.modules.pop(name, None)
    gc.collect()
print('== done')
"""


def scripts_of(top):
    found = []
    for root, _, files in os.walk(top):
        for name in files:
            if name.endswith(".py"):
                path = os.path.join(root, name)
                found.append(("t_" + os.path.relpath(path, top)[:-3].replace(os.sep, "_"), path))
    return sorted(found)


def run_board(sim, workdir, files, names):
    code = os.path.join(workdir, "driver.py")
    with open(code, "w", encoding="utf-8") as f:
        f.write(DRIVER % (names,))
    image = os.path.join(workdir, os.path.basename(files) + ".img")
    p = subprocess.run([sim, "run", code, "--files", files, "--image", image], capture_output=True,
                       timeout=TIMEOUT, cwd=workdir, env=dict(os.environ, TMPDIR=workdir))
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def main():
    sim, qnb_cross, top = (os.path.abspath(a) for a in sys.argv[1:4])
    modules = scripts_of(top)
    names = [name for name, _ in modules]
    with tempfile.TemporaryDirectory() as workdir:
        source_dir = os.path.join(workdir, "source")
        compiled_dir = os.path.join(workdir, "compiled")
        os.makedirs(source_dir)
        os.makedirs(compiled_dir)
        for name, path in modules:
            with open(path, "rb") as f:
                text = f.read()
            with open(os.path.join(source_dir, name + ".py"), "wb") as f:
                f.write(text)
            # The source name the board gives a module found through sys.path's '' entry.
            subprocess.run([qnb_cross, path, "-o", os.path.join(compiled_dir, name + ".qnb"), "-s", name + ".py"],
                           check=True)
        status_py, out_py, err_py = run_board(sim, workdir, source_dir, names)
        status_qnb, out_qnb, err_qnb = run_board(sim, workdir, compiled_dir, names)
    problems = []
    if status_py != 0 or status_qnb != 0 or not out_py.endswith("== done\n"):
        problems.append("status %d / %d\n%s%s" % (status_py, status_qnb, err_py, err_qnb))
    if ".qnb file" in out_qnb:
        problems.append("a module was refused")
    if out_py != out_qnb:
        lines_py, lines_qnb = out_py.splitlines(), out_qnb.splitlines()
        for i, (a, b) in enumerate(zip(lines_py, lines_qnb)):
            if a != b:
                problems.append("first difference at line %d:\n  source: %s\n  .qnb:   %s" % (i + 1, a, b))
                break
        else:
            problems.append("outputs differ in length: %d / %d lines" % (len(lines_py), len(lines_qnb)))
    if problems:
        print("\n".join(problems))
        return 1
    print("%d modules give the same output from source and from .qnb" % len(names))
    return 0


if __name__ == "__main__":
    sys.exit(main())
