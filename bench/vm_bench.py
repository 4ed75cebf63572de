#!/usr/bin/python3
"""Interpreter speed: small workloads (loops, calls, closures, generators, exceptions) run by qnrun and
by CPython.

Usage: vm_bench.py [QNRUN]

QNRUN defaults to build/tests/qnrun. Each workload is a script run once by each interpreter; the time
includes process start-up, which the empty workload measures. Prints seconds for both and the ratio
ours / CPython's.
"""
import os
import subprocess
import sys
import tempfile
import time

WORKLOADS = {
    "empty": "pass\n",
    "loop": "t = 0\ni = 0\nwhile i < 300000:\n    t += i & 7\n    i += 1\nprint(t)\n",
    "calls": "def f(a, b=1):\n    return a + b\nt = 0\nfor i in range(200000):\n    t = f(t, b=i & 3)\nprint(t)\n",
    "closures": ("def make(n):\n    def g(x):\n        return x + n\n    return g\nt = 0\n"
                 "for i in range(100000):\n    t = make(i & 15)(t) & 0xffff\nprint(t)\n"),
    "generators": ("def gen(n):\n    for i in range(n):\n        yield i\nt = 0\n"
                   "for k in range(200):\n    for v in gen(1000):\n        t += v & 1\nprint(t)\n"),
    "exceptions": ("t = 0\nfor i in range(50000):\n    try:\n        if i & 1:\n            raise ValueError\n"
                   "        t += 1\n    except ValueError:\n        t += 2\n    finally:\n        t += 0\nprint(t)\n"),
}


def timed(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    qnrun = sys.argv[1] if len(sys.argv) > 1 else "build/tests/qnrun"
    with tempfile.TemporaryDirectory() as tmp:
        for name, src in WORKLOADS.items():
            path = os.path.join(tmp, name + ".py")
            with open(path, "w") as f:
                f.write(src)
            ours = timed([qnrun, path])
            theirs = timed(["/usr/bin/python3", path])
            print("%-12s qnrun %.3f s  CPython %.3f s  ratio %.2f" % (name, ours, theirs, ours / theirs))


if __name__ == "__main__":
    main()
