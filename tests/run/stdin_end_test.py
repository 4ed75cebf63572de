#!/usr/bin/python3
# `korvane-sim run` with standard input that ends: what was sent is read first, then the program sees end
# of input (input() raises EOFError, sys.stdin.read() returns what is left and then ''), instead of
# waiting for ever. Output is compared with CPython's reading the same input from a pipe; the board also
# echoes the lines input() reads, as its console does.
# Usage: stdin_end_test.py PATH-TO-korvane-sim
import os
import subprocess
import sys
import tempfile

TIMEOUT = 120

PROGRAM = """import sys
lines = []
try:
    while True:
        lines.append(input())
except EOFError:
    print('EOFError after', lines)
"""

READ_ALL = """import sys
print(repr(sys.stdin.read()))
print(repr(sys.stdin.read()))
"""

CASES = [
    (PROGRAM, b"", b""),
    (PROGRAM, b"one\ntwo\n", b"one\ntwo\n"),
    (PROGRAM, b"one\nlast without end", b"one\nlast without end\n"),
    (READ_ALL, b"", b""),
    (READ_ALL, b"ab\ncd", b""),
]


def main():
    exe = os.path.abspath(sys.argv[1])
    failed = False
    with tempfile.TemporaryDirectory() as workdir:
        prog = os.path.join(workdir, "prog.py")
        for source, stdin, echo in CASES:
            with open(prog, "w") as f:
                f.write(source)
            env = dict(os.environ, TMPDIR=workdir)
            try:
                board = subprocess.run([exe, "run", prog], input=stdin, capture_output=True, timeout=TIMEOUT,
                                       env=env, cwd=workdir)
            except subprocess.TimeoutExpired:
                print(f"hung: {source!r} with input {stdin!r}")
                failed = True
                continue
            cpython = subprocess.run(["/usr/bin/python3", prog], input=stdin, capture_output=True, timeout=60)
            want = (echo + cpython.stdout, 0)
            got = (board.stdout, board.returncode)
            if got != want:
                print(f"input {stdin!r}, program {source!r}:\n  want {want}\n  got  {got} {board.stderr!r}")
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
