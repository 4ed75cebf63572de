#!/usr/bin/python3
"""Benchmark suite: every program in bench/programs/ run by qnrun and by CPython, side by side.

Usage: run_bench.py [--qnrun PATH] [--scale PERCENT] [--repeat N] [--callgrind] [PROGRAM ...]

Each program prints a checksum; both interpreters must print the same, or the program counts as failed
(a wrong answer is not a fast answer). Times are CPU seconds (user + system) of the child process, so a
loaded machine skews them less than wall time. Our memory is the peak Python heap from qnrun
--heap-stats (total of all heap areas, and bytes in use); CPython's is its peak resident set, measured
by /usr/bin/time (a process forked from this driver would inherit the driver's own resident set).
--scale runs every program at PERCENT of its full size (the SCALE line is rewritten). Exit status 1 if
any program failed. --repeat runs both interpreters N times per program and keeps the smallest CPU time
of each, which steadies the ratios on a busy machine. --callgrind also counts both interpreters'
instructions under valgrind's callgrind, the figure of record, and takes the ratios from those counts.
"""
import math
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CPYTHON = "/usr/bin/python3"
GNU_TIME = "/usr/bin/time"
VALGRIND = "/usr/bin/valgrind"
SUMMARY_RE = re.compile(r"^(?:summary|totals): (\d+)", re.M)
HEAP_RE = re.compile(r"heap-stats: peak total (\d+) bytes, peak used (\d+) bytes")


def run(cmd, timeout):
    """(status, stdout, stderr) of one child; status None on a timeout."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.Popen(cmd, stdout=out, stderr=err)
        try:
            p.wait(timeout)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            return None, "", "timed out after %d s" % timeout
        out.seek(0)
        err.seek(0)
        return p.returncode, out.read().decode("utf-8", "replace"), err.read().decode("utf-8", "replace")


def cpu_run(cmd, timeout):
    """run() and the child's CPU seconds (it was reaped, so its time is in this process's children totals)."""
    before = os.times()
    status, out, err = run(cmd, timeout)
    after = os.times()
    cpu = (after.children_user - before.children_user) + (after.children_system - before.children_system)
    return status, out, err, cpu


def run_ours(qnrun, path, timeout):
    status, out, err, cpu = cpu_run([qnrun, "--heap-stats", path], timeout)
    m = HEAP_RE.search(err)
    heap = (int(m.group(1)), int(m.group(2))) if m else None
    err = HEAP_RE.sub("", err).strip()
    return status, out, err, cpu, heap


def run_cpython(path, timeout):
    rss = None
    if os.access(GNU_TIME, os.X_OK):
        with tempfile.NamedTemporaryFile("r", suffix=".rss") as rss_file:
            status, out, err, cpu = cpu_run([GNU_TIME, "-q", "-f", "%M", "-o", rss_file.name, CPYTHON, path], timeout)
            text = rss_file.read().strip().splitlines()
            if text and text[-1].isdigit():
                rss = int(text[-1]) * 1024
    else:
        status, out, err, cpu = cpu_run([CPYTHON, path], timeout)
    return status, out, err, cpu, rss


def instructions(cmd, timeout):
    """Instructions the command executes, counted by callgrind; None if it failed."""
    with tempfile.NamedTemporaryFile("r", suffix=".callgrind") as out_file:
        status, _, _ = run([VALGRIND, "--tool=callgrind", "--callgrind-out-file=" + out_file.name] + cmd, timeout)
        m = SUMMARY_RE.search(out_file.read())
        return int(m.group(1)) if status == 0 and m else None


def scaled_source(path, percent):
    with open(path, encoding="utf-8") as f:
        src = f.read()
    new, n = re.subn(r"^SCALE = \d+.*$", "SCALE = %d" % percent, src, count=1, flags=re.M)
    if n != 1:
        raise SystemExit("%s: no 'SCALE = ...' line" % path)
    return new


def kib(n):
    return "%.1f" % (n / 1024.0) if n is not None else "n/a"


def geomean(values):
    values = [v for v in values if v is not None and v > 0]
    if not values:
        return None
    return math.exp(sum(math.log(v) for v in values) / len(values))


def main():
    args = sys.argv[1:]
    qnrun = os.path.join(HERE, "..", "build", "tests", "qnrun")
    percent = 100
    repeat = 1
    callgrind = False
    names = []
    while args:
        a = args.pop(0)
        if a == "--qnrun" and args:
            qnrun = args.pop(0)
        elif a == "--scale" and args:
            percent = int(args.pop(0))
            if percent < 1:
                raise SystemExit("--scale must be at least 1")
        elif a == "--repeat" and args:
            repeat = int(args.pop(0))
            if repeat < 1:
                raise SystemExit("--repeat must be at least 1")
        elif a == "--callgrind":
            callgrind = True
        elif a.startswith("-"):
            raise SystemExit(__doc__)
        else:
            names.append(a)
    prog_dir = os.path.join(HERE, "programs")
    if not names:
        names = sorted(n[:-3] for n in os.listdir(prog_dir) if n.endswith(".py"))
    timeout = max(60, 2 * percent) * (50 if callgrind else 1)
    rows = []
    failed = []
    with tempfile.TemporaryDirectory() as tmp:
        for name in names:
            src_path = os.path.join(prog_dir, name + ".py")
            if not os.path.exists(src_path):
                raise SystemExit("no program %s" % src_path)
            path = os.path.join(tmp, name + ".py")
            with open(path, "w", encoding="utf-8") as f:
                f.write(scaled_source(src_path, percent))
            o_status, o_out, o_err, o_cpu, heap = run_ours(qnrun, path, timeout)
            c_status, c_out, c_err, c_cpu, rss = run_cpython(path, timeout)
            for _ in range(repeat - 1):
                o_cpu = min(o_cpu, run_ours(qnrun, path, timeout)[3])
                c_cpu = min(c_cpu, run_cpython(path, timeout)[3])
            problem = None
            if c_status != 0:
                problem = "CPython failed: %s" % (c_err.strip().splitlines() or [""])[-1]
            elif o_status != 0:
                problem = "qnrun failed (status %s): %s" % (o_status, (o_err.splitlines() or [""])[-1])
            elif o_out != c_out:
                problem = "checksum differs: ours %r, CPython %r" % (o_out.strip()[:60], c_out.strip()[:60])
            elif not c_out.strip():
                problem = "no checksum printed"
            if problem:
                failed.append((name, problem))
            o_ins = c_ins = None
            if callgrind and not problem:
                o_ins = instructions([qnrun, path], timeout)
                c_ins = instructions([CPYTHON, path], timeout)
            if callgrind:
                ratio = o_ins / c_ins if o_ins and c_ins else None
            else:
                ratio = o_cpu / c_cpu if c_cpu > 0 and not problem else None
            rows.append((name, o_cpu, c_cpu, ratio, heap, rss, problem, o_ins, c_ins))
    print("%-14s %9s %9s %7s %12s %12s %12s %14s %14s  %s" % (
        "program", "ours s", "CPython s", "ratio", "heap KiB", "heap used", "CPython RSS", "ours instr",
        "CPython instr", "checksum"))
    for name, o_cpu, c_cpu, ratio, heap, rss, problem, o_ins, c_ins in rows:
        print("%-14s %9.3f %9.3f %7s %12s %12s %12s %14s %14s  %s" % (
            name, o_cpu, c_cpu, "%.2f" % ratio if ratio else "-", kib(heap[0]) if heap else "n/a",
            kib(heap[1]) if heap else "n/a", kib(rss), o_ins or "-", c_ins or "-", "FAIL" if problem else "ok"))
    g_ratio = geomean([r[3] for r in rows])
    g_total = geomean([r[4][0] for r in rows if r[4]])
    g_used = geomean([r[4][1] for r in rows if r[4]])
    g_rss = geomean([r[5] for r in rows])
    print("%-14s %9s %9s %7s %12s %12s %12s" % ("geomean", "", "", "%.2f" % g_ratio if g_ratio else "-",
                                               kib(g_total), kib(g_used), kib(g_rss)))
    for name, problem in failed:
        print("FAILED %s: %s" % (name, problem))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
