#!/usr/bin/env python3
# Fails when a program's own objects define a symbol that a library it links also defines: a stand-in
# must replace a whole face library (left out of the program's link), never shadow part of an archive,
# which silently stops working the day the shadowed file gains a symbol.
#
# usage: check_overrides.py LIST
# LIST (written by the build) has one line per program: NAME|object,object...|archive,archive...
import subprocess
import sys

DEFINED = set("TDRB")  # strong definitions: code, data, read-only data, zeroed data


def defined_symbols(path, cache={}):
    if path not in cache:
        out = subprocess.run(["nm", "--defined-only", "-g", "-C", path], capture_output=True, text=True,
                             check=True).stdout
        symbols = set()
        for line in out.splitlines():
            parts = line.split(" ", 2)
            if len(parts) == 3 and parts[1] in DEFINED:
                symbols.add(parts[2])
        cache[path] = symbols
    return cache[path]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check_overrides.py LIST")
    problems = []
    with open(sys.argv[1]) as f:
        for line in f:
            if not line.strip():
                continue
            name, objects, archives = line.rstrip("\n").split("|")
            linked = {}
            for archive in archives.split(","):
                for symbol in defined_symbols(archive):
                    linked.setdefault(symbol, archive)
            for obj in objects.split(","):
                for symbol in sorted(defined_symbols(obj) & linked.keys()):
                    problems.append("%s: %s defines %s, also in %s" % (name, obj, symbol, linked[symbol]))
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        sys.exit("check_overrides: %d symbol(s) shadow a linked library; leave that face library out instead"
                 % len(problems))


if __name__ == "__main__":
    main()
