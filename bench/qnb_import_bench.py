#!/usr/bin/python3
"""Importing a large module from .py versus .qnb: the heap each needs and the work each does.

Usage: qnb_import_bench.py [BUILD_DIR] [--lines N]   (BUILD_DIR defaults to build/)

The module is compile_bench's generated program (default 3000 lines), written as big.py and, by
qnb-cross, as big.qnb. For each form, bench program qnb_import_bench imports it (compile or load, then
run its top level) in a fixed heap: the smallest heap that suffices is found by bisection (the peak heap
the import needs, to 256 bytes), and one import in a roomy heap is counted by callgrind (instructions,
the figure of record; wall time when valgrind is missing). CPython's import of the same module from
source and from its .pyc is timed beside it for reference.
"""
import os
import py_compile
import shutil
import subprocess
import sys
import tempfile
import time

from compile_bench import generate

ROOMY = 8 * 1024 * 1024


def imports(bench, mode, path, heap):
    return subprocess.run([bench, mode, path, str(heap)], capture_output=True).returncode


def smallest_heap(bench, mode, path):
    lo, hi = 1024, ROOMY  # lo fails, hi works
    if imports(bench, mode, path, hi) != 0:
        raise SystemExit("%s import fails even in %d bytes" % (mode, hi))
    while hi - lo > 256:
        mid = (lo + hi) // 2 // 16 * 16
        status = imports(bench, mode, path, mid)
        if status == 0:
            hi = mid
        elif status == 3:
            lo = mid
        else:
            raise SystemExit("%s import failed with status %d" % (mode, status))
    return hi


def instructions(bench, mode, path):
    if shutil.which("valgrind") is None:
        t0 = time.perf_counter()
        imports(bench, mode, path, ROOMY)
        return "%.3f s" % (time.perf_counter() - t0)
    with tempfile.NamedTemporaryFile() as out:
        r = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out.name, bench, mode, path,
                            str(ROOMY)], capture_output=True, text=True)
        for line in r.stderr.splitlines():
            if "Collected" in line:
                return "%d instructions" % int(line.split()[-1])
    return "?"


def cpython_import_s(workdir, use_pyc):
    code = ("import sys, time; sys.path.insert(0, %r); t0 = time.perf_counter(); import big; "
            "print(time.perf_counter() - t0)") % workdir
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    if not use_pyc:
        shutil.rmtree(os.path.join(workdir, "__pycache__"), ignore_errors=True)
    else:
        py_compile.compile(os.path.join(workdir, "big.py"))
    out = subprocess.run(["/usr/bin/python3", "-c", code], capture_output=True, text=True, env=env, cwd=workdir)
    return float(out.stdout.strip())


def main():
    args = sys.argv[1:]
    lines = 3000
    if "--lines" in args:
        k = args.index("--lines")
        lines = int(args[k + 1])
        del args[k:k + 2]
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.path.abspath(args[0] if args else os.path.join(here, "..", "build"))
    bench = os.path.join(build, "tests", "qnb_import_bench")
    with tempfile.TemporaryDirectory() as workdir:
        src = os.path.join(workdir, "big.py")
        qnb = os.path.join(workdir, "big.qnb")
        with open(src, "w") as f:
            f.write(generate(lines))
        subprocess.run([os.path.join(build, "qnb-cross"), src, "-o", qnb], check=True)
        print("module: %d lines, %d bytes of source, %d bytes of .qnb" % (lines, os.path.getsize(src),
                                                                          os.path.getsize(qnb)))
        for mode, path in (("py", src), ("qnb", qnb)):
            print("from .%-4s peak heap %8d bytes, %s" % (mode, smallest_heap(bench, mode, path),
                                                        instructions(bench, mode, path)))
        print("CPython: import from .py %.4f s, from .pyc %.4f s" % (cpython_import_s(workdir, False),
                                                                    cpython_import_s(workdir, True)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
