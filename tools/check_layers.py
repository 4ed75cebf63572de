#!/usr/bin/env python3
# Fails when a file of one layer includes a header of a layer it does not use (a layer above it, or one
# beside it), or a file outside the layers. The build runs it on every change of a source.
#
# usage: check_layers.py ROOT MAP
# MAP (written by CMakeLists.txt) has one line per fact:
#   layer NAME uses LOWER...     the layers NAME links to directly
#   file NAME PATH               a source or header of NAME, relative to ROOT
#   generated NAME PATH          a generated header of NAME, as it is included
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_map(path):
    uses, owner = {}, {}
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "layer":
                uses[words[1]] = words[3:]
            elif words[0] in ("file", "generated"):
                owner[words[2]] = words[1]
    return uses, owner


def reachable(uses):
    """Every layer each layer may include: itself and all it uses, directly or through another."""
    closure = {}
    for layer in uses:
        seen, todo = {layer}, [layer]
        while todo:
            for lower in uses.get(todo.pop(), []):
                if lower not in seen:
                    seen.add(lower)
                    todo.append(lower)
        closure[layer] = seen
    return closure


def check(root, uses, owner):
    allowed = reachable(uses)
    problems = []
    for path, layer in sorted(owner.items()):
        full = os.path.join(root, path)
        if not os.path.isfile(full):
            continue  # a generated header
        with open(full, errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                name = m.group(1)
                beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
                target = beside if beside in owner else name
                where = "%s:%d" % (path, number)
                if target not in owner:
                    problems.append("%s: %s includes \"%s\", which is not part of any layer" % (where, layer, name))
                elif owner[target] not in allowed[layer]:
                    problems.append("%s: %s includes \"%s\" of %s, a layer it does not use (only %s)"
                                    % (where, layer, name, owner[target], ", ".join(sorted(allowed[layer]))))
    return problems


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: check_layers.py ROOT MAP")
    root, map_path = sys.argv[1:]
    uses, owner = read_map(map_path)
    problems = check(root, uses, owner)
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        sys.exit("check_layers: %d include(s) across the layers' order" % len(problems))


if __name__ == "__main__":
    main()
