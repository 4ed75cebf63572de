#!/usr/bin/env python3
# Runs a TLS board test: makes the test certificates with openssl, puts them on the drive with
# `korvane-sim run SCRIPT --files`, and compares the program's output with SCRIPT's .exp file.
# Usage: tls_board_run.py PATH-TO-korvane-sim SCRIPT [--record]
import difflib
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def compare_with_expected(text, expected_path, record, detail=""):
    """0 when text equals the file's contents (with record: writes it there instead); else shows the diff."""
    if record:
        with open(expected_path, "w") as f:
            f.write(text)
        print(text, end="")
        return 0
    with open(expected_path) as f:
        expected = f.read()
    if text != expected:
        sys.stdout.writelines(difflib.unified_diff(expected.splitlines(True), text.splitlines(True), "expected", "got"))
        print(detail, end="")
        return 1
    print("ok")
    return 0


def main():
    sim, script = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as work:
        files = os.path.join(work, "files")
        subprocess.run([os.path.join(HERE, "make_test_certs.sh"), files], check=True)
        for name in os.listdir(files):
            if name.endswith(".srl"):
                os.remove(os.path.join(files, name))
        with open(os.path.join(files, "server_and_key.pem"), "w") as f:
            for name in ("server.pem", "server.key"):
                with open(os.path.join(files, name)) as part:
                    f.write(part.read())
        with open(os.path.join(files, "garbage.pem"), "w") as f:
            f.write("this is no certificate\n")
        p = subprocess.run([sim, "run", script, "--files", files, "--image", os.path.join(work, "board.img")],
                           capture_output=True, timeout=900, cwd=work, env=dict(os.environ, TMPDIR=work))
        out = p.stdout.decode("utf-8", "replace") + ("[status %d]\n" % p.returncode if p.returncode else "")
        if p.returncode == 2:
            out += p.stderr.decode("utf-8", "replace")
    return compare_with_expected(out, script[:-3] + ".exp", "--record" in sys.argv)

if __name__ == "__main__":
    sys.exit(main())
