#!/usr/bin/env python3
# Writes the .qnb fuzzer's seed corpus: every Python test script of the project compiled by qnb-cross.
# Usage: make_qnb_corpus.py QNB_CROSS SCRIPTS_DIR OUT_DIR
import os
import subprocess
import sys


def main():
    qnb_cross, scripts, out = sys.argv[1:4]
    os.makedirs(out, exist_ok=True)
    for root, _, files in os.walk(scripts):
        for name in sorted(files):
            if name.endswith(".py"):
                rel = os.path.relpath(os.path.join(root, name), scripts)
                target = os.path.join(out, rel[:-3].replace(os.sep, "_") + ".qnb")
                subprocess.run([qnb_cross, os.path.join(root, name), "-o", target], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
