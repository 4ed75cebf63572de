#!/usr/bin/env python3
# Runs qnrun on one script and checks its exit status, stdout and stderr (tracebacks in the board's
# format) against <name>.expect: a "status: N" line, then "--- stdout" and "--- stderr" sections.
import os
import subprocess
import sys


def main():
    qnrun, script = sys.argv[1], sys.argv[2]
    with open(os.path.splitext(script)[0] + ".expect", "rb") as f:
        spec = f.read().decode("utf-8")
    head, rest = spec.split("\n", 1)
    want_status = int(head.split(":")[1])
    out_part, err_part = rest.split("--- stderr\n", 1)
    want_out = out_part.split("--- stdout\n", 1)[1]
    p = subprocess.run([qnrun, script], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=50)
    got_out = p.stdout.decode("utf-8", "replace")
    got_err = p.stderr.decode("utf-8", "replace")
    if (p.returncode, got_out, got_err) == (want_status, want_out, err_part):
        return 0
    print("expected status %d, stdout %r, stderr %r" % (want_status, want_out, err_part))
    print("got      status %d, stdout %r, stderr %r" % (p.returncode, got_out, got_err))
    return 1


if __name__ == "__main__":
    sys.exit(main())
