#!/usr/bin/python3
"""Compile speed: a generated 2000-line program compiled by our compile-only driver and by CPython.

Usage: compile_bench.py [COMPILE_ONLY] [--repeat N]

COMPILE_ONLY defaults to build/tests/compile_only. Both compilers compile the same source N times
(default 20); the driver does its repeats in one process (a fresh interpreter each time), so process
start-up is paid once. Prints lines per second of each and the ratio ours / CPython's.
"""
import os
import subprocess
import sys
import tempfile
import time

LINES = 2000


def generate(n_lines):
    """A program of about n_lines lines using the common statement and expression forms."""
    out = []
    i = 0
    while len(out) < n_lines:
        out += [
            "def func_%d(a, b=%d, *args, key=None, **kw):" % (i, i),
            "    total = 0",
            "    for j in range(a, b):",
            "        if j % 3 == 0 and key is not None:",
            "            total += j * %d" % i,
            "        elif j < 0 or not args:",
            "            continue",
            "        else:",
            "            total -= kw.get('x', 1)",
            "    items = [x * 2 for x in args if x]",
            "    table = {k: v for k, v in kw.items()}",
            "    try:",
            "        value = items[0] + table['a']",
            "    except (IndexError, KeyError) as e:",
            "        value = None",
            "    finally:",
            "        total += 1",
            "    return total, value, lambda q: q + %d" % i,
            "",
            "class Thing_%d(object):" % i,
            "    scale = %d" % i,
            "    def method(self, x):",
            "        return super().method(x) + self.scale",
            "",
            "result_%d = func_%d(1, 10, 2, 3, key='k', x=4)" % (i, i),
            "",
        ]
        i += 1
    return "\n".join(out[:n_lines]) + "\n"


def main():
    args = sys.argv[1:]
    repeat = 20
    if "--repeat" in args:
        k = args.index("--repeat")
        repeat = int(args[k + 1])
        del args[k:k + 2]
    here = os.path.dirname(os.path.abspath(__file__))
    driver = args[0] if args else os.path.join(here, "..", "build", "tests", "compile_only")
    src = generate(LINES)
    with tempfile.NamedTemporaryFile("w", suffix=".py", delete=False) as f:
        f.write(src)
        path = f.name
    try:
        t0 = time.perf_counter()
        r = subprocess.run([driver, "--repeat", str(repeat), path], capture_output=True, text=True)
        ours = time.perf_counter() - t0
        if r.returncode != 0:
            print("compile_only failed:\n" + r.stdout + r.stderr)
            return 1
        t0 = time.perf_counter()
        for _ in range(repeat):
            compile(src, path, "exec", dont_inherit=True)
        theirs = time.perf_counter() - t0
    finally:
        os.unlink(path)
    ours_lps = LINES * repeat / ours
    theirs_lps = LINES * repeat / theirs
    print("program: %d lines, %d compilations each" % (LINES, repeat))
    print("ours:    %10.0f lines/s" % ours_lps)
    print("CPython: %10.0f lines/s" % theirs_lps)
    print("ratio ours/CPython: %.2f" % (ours_lps / theirs_lps))
    return 0


if __name__ == "__main__":
    sys.exit(main())
