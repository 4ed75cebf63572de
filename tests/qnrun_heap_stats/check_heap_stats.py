#!/usr/bin/env python3
# qnrun --heap-stats: the peak survives the collection that frees it, a failing run still reports, and
# the option is strict about its arguments. Usage: check_heap_stats.py QNRUN.
import os
import re
import subprocess
import sys
import tempfile

LINE = re.compile(r"^heap-stats: peak total (\d+) bytes, peak used (\d+) bytes$", re.M)

# An 80000-byte list, dropped, then enough short-lived garbage to force collections that free it.
BIG_THEN_GARBAGE = "x = [0] * 20000\nx = None\nfor i in range(30000):\n    z = [i, i, i]\nprint('done')\n"
GARBAGE_ONLY = "for i in range(30000):\n    z = [i, i, i]\nprint('done')\n"
RAISES = "x = [0] * 20000\nraise ValueError('late')\n"


def run(qnrun, args, src=None):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "prog.py")
        if src is not None:
            with open(path, "w") as f:
                f.write(src)
        p = subprocess.run([qnrun] + [path if a == "PROG" else a for a in args], capture_output=True, text=True,
                           timeout=50)
        return p.returncode, p.stdout, p.stderr


def peaks(err):
    m = LINE.search(err)
    assert m, "no heap-stats line in %r" % err
    return int(m.group(1)), int(m.group(2))


def main():
    qnrun = sys.argv[1]
    status, out, err = run(qnrun, ["PROG"], BIG_THEN_GARBAGE)
    assert (status, out) == (0, "done\n") and not LINE.search(err), "stats without the option: %r" % err

    status, out, err = run(qnrun, ["--heap-stats", "PROG"], BIG_THEN_GARBAGE)
    assert (status, out) == (0, "done\n"), (status, out, err)
    big_total, big_used = peaks(err)
    assert big_used >= 80000, "peak used %d misses the dropped list" % big_used
    assert big_total >= big_used, (big_total, big_used)

    status, out, err = run(qnrun, ["--heap-stats", "PROG"], GARBAGE_ONLY)
    small_total, small_used = peaks(err)
    assert status == 0 and small_used < 40000, "small program's peak used %d" % small_used
    assert small_total >= small_used >= 16, (small_total, small_used)

    status, out, err = run(qnrun, ["--heap-stats", "PROG"], RAISES)
    assert status == 1 and "ValueError: late" in err and peaks(err)[1] >= 80000, (status, err)

    for args in (["--heap-stats"], ["--bogus", "PROG"], ["PROG", "--heap-stats"]):
        status, out, err = run(qnrun, args, "print(1)\n")
        assert status == 2 and "usage" in err and out == "", (args, status, out, err)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
