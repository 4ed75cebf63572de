#!/usr/bin/env python3
# qnb-cross as a user runs it: the default output name and source name, -o and -s, a syntax error shown with
# its file and line (status 1), usage errors and unreadable files (status 2), --help and --version.
# Usage: cross_cli.py QNB_CROSS
import os
import subprocess
import sys
import tempfile


def main():
    tool = os.path.abspath(sys.argv[1])
    failures = []

    def check(args, status, out_has="", err_has="", cwd=None):
        p = subprocess.run([tool] + args, capture_output=True, text=True, cwd=cwd)
        if p.returncode != status or out_has not in p.stdout or err_has not in p.stderr:
            failures.append("%s: status %d, stdout %r, stderr %r" % (args, p.returncode, p.stdout, p.stderr))

    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "sub", "mod.py")
        os.makedirs(os.path.dirname(src))
        with open(src, "w") as f:
            f.write("x = 1\n")
        with open(os.path.join(d, "bad.py"), "w") as f:
            f.write("x = 1\ndef (:\n")
        check([src], 0)
        with open(src[:-3] + ".qnb", "rb") as f:
            image = f.read()
        if image[:4] != b"K\x06\x03\x1f" or b"\x0cmod.py\x00" not in image:
            failures.append("default output: %r" % image[:24])
        check([src, "-o", os.path.join(d, "other.qnb"), "-s", "lib/named.py"], 0)
        with open(os.path.join(d, "other.qnb"), "rb") as f:
            if b"lib/named.py" not in f.read():
                failures.append("-s did not name the source")
        check(["bad.py"], 1, err_has='File "bad.py", line 2\nSyntaxError: invalid syntax\n', cwd=d)
        if os.path.exists(os.path.join(d, "bad.qnb")):
            failures.append("a file was written for a syntax error")
        check([os.path.join(d, "missing.py")], 2, err_has="can't read")
        check([src, "-o", os.path.join(d, "no", "such", "dir.qnb")], 2, err_has="can't write")
        check([], 2, err_has="no FILE.py given")
        check([src, "-o"], 2, err_has="-o needs a value")
        check([src, "--frobnicate"], 2, err_has="unknown option --frobnicate")
        check([src, src], 2, err_has="one FILE.py at a time")
        check(["--help"], 0, out_has="usage: qnb-cross FILE.py [-o FILE.qnb] [-s SOURCE_NAME]")
        check(["--version"], 0, out_has=".qnb format 6.3, 31-bit small integers")
    if failures:
        print("\n".join(failures))
        return 1
    print("qnb-cross behaves")
    return 0


if __name__ == "__main__":
    sys.exit(main())
