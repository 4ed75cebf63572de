#!/usr/bin/env python3
# Runs one test script with qnrun and compares its stdout and exit status with CPython's (or with the
# <name>.exp file beside the script, for deliberate differences; then the status must be 0 or 1).
import os
import subprocess
import sys

# Seconds a run may take; the sanitized build that also collects on every allocation is many times slower.
TIMEOUT = float(os.environ.get("KV_SCRIPT_TIMEOUT", "50"))


def run(cmd):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def main():
    qnrun, script = sys.argv[1], sys.argv[2]
    status, out, err = run([qnrun, script])
    exp_path = os.path.splitext(script)[0] + ".exp"
    if os.path.exists(exp_path):
        with open(exp_path, encoding="utf-8", newline="") as f:  # exact: console text keeps \r\n
            want_out = f.read()
        want_status = status if status in (0, 1) else 0
    else:
        want_status, want_out, _ = run(["/usr/bin/python3", script])
    if out == want_out and status == want_status:
        return 0
    print("--- expected (status %d)\n%s--- got (status %d)\n%s--- stderr\n%s" % (want_status, want_out, status, out, err))
    return 1


if __name__ == "__main__":
    sys.exit(main())
