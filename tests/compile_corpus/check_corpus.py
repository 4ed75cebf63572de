#!/usr/bin/python3
"""Accept/reject comparison of the firmware's compiler with CPython's over a corpus.

Usage: check_corpus.py COMPILE_ONLY CORPUS_DIR [FILE.py ...]

Every .py file below CORPUS_DIR (or each FILE given) is compiled by COMPILE_ONLY and by this Python's
compile(); the verdicts (accepted / SyntaxError) must agree. Files in valid/ must also be accepted by
CPython and files in invalid/ rejected, so that the corpus itself stays honest. A crash or any exit
status other than 0 and 1 of the driver is a failure.
"""
import os
import subprocess
import sys


def cpython_accepts(path):
    with open(path, "rb") as f:
        src = f.read()
    try:
        compile(src, path, "exec", dont_inherit=True)
        return True
    except SyntaxError:
        return False


def ours_accepts(driver, path):
    r = subprocess.run([driver, path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
    out = r.stdout.decode("utf-8", "replace")
    if r.returncode not in (0, 1):
        return None, "exit status %d: %s" % (r.returncode, out)
    if r.returncode == 1 and "SyntaxError" not in out and "IndentationError" not in out:
        return None, "not a syntax error: " + out
    return r.returncode == 0, out


def main():
    driver, corpus = sys.argv[1], sys.argv[2]
    files = sys.argv[3:]
    if not files:
        for root, _, names in os.walk(corpus):
            files += [os.path.join(root, n) for n in sorted(names) if n.endswith(".py")]
    failures = []
    for path in sorted(files):
        theirs = cpython_accepts(path)
        kind = os.path.basename(os.path.dirname(path))
        if kind == "valid" and not theirs:
            failures.append("%s: CPython rejects a file in valid/" % path)
            continue
        if kind == "invalid" and theirs:
            failures.append("%s: CPython accepts a file in invalid/" % path)
            continue
        ours, out = ours_accepts(driver, path)
        if ours is None:
            failures.append("%s: %s" % (path, out))
        elif ours != theirs:
            failures.append("%s: CPython %s, ours %s\n%s" % (path, "accepts" if theirs else "rejects",
                                                           "accepts" if ours else "rejects", out))
    print("%d files, %d disagreements" % (len(files), len(failures)))
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
