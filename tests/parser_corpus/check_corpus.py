#!/usr/bin/python3
"""Accept/reject agreement of our parser with CPython's on a corpus of programs.

Usage: check_corpus.py <parse_driver> <corpus.txt>
The corpus holds programs separated by lines that are exactly '#####'. CPython's verdict is taken here,
at test time, from ast.parse; ours from the parse-only driver. Any disagreement, and any outcome of ours
that is neither acceptance nor a SyntaxError/IndentationError, fails the test.
"""
import ast
import os
import subprocess
import sys
import tempfile


def load_cases(path):
    with open(path, encoding='utf-8') as f:
        text = f.read()
    cases, cur = [], []
    for line in text.split('\n'):
        if line == '#####':
            cases.append('\n'.join(cur))
            cur = []
        else:
            cur.append(line)
    cases.append('\n'.join(cur))
    return cases


def cpython_accepts(src):
    try:
        ast.parse(src)
        return True
    except (SyntaxError, ValueError):
        return False


def main():
    driver, corpus = sys.argv[1], sys.argv[2]
    cases = load_cases(corpus)
    with tempfile.TemporaryDirectory() as tmp:
        paths = []
        for i, src in enumerate(cases):
            p = os.path.join(tmp, 'case%03d.py' % i)
            with open(p, 'w', encoding='utf-8') as f:
                f.write(src)
            paths.append(p)
        out = subprocess.run([driver] + paths, capture_output=True, text=True, check=True).stdout
    verdicts = {}
    for line in out.splitlines():
        path, _, result = line.partition('\t')
        verdicts[path] = result
    failures = 0
    accepted = 0
    for i, (src, p) in enumerate(zip(cases, paths)):
        ours = verdicts.get(p, 'missing')
        expected = cpython_accepts(src)
        accepted += expected
        if ours == 'ok':
            agree = expected
        elif ours.startswith('error\tSyntaxError') or ours.startswith('error\tIndentationError'):
            agree = not expected
        else:
            agree = False
        if not agree:
            failures += 1
            print('case %d: CPython %s, ours %s\n%s\n' % (i, 'accepts' if expected else 'rejects', ours,
                                                          src))
    print('%d cases (%d valid), %d disagreements' % (len(cases), accepted, failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
