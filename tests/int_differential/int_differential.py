#!/usr/bin/python3
"""Integer differential test: random integer expressions (fixed seed) run by qnrun and by CPython.

Usage: int_differential.py QNRUN [--seed N] [--count N] [--keep FILE]  (FILE: the last failing program)

The programs are generated here, at test time, and both interpreters run them; every line of output
must agree. Cases go in programs of CHUNK cases, as a whole-file compile must fit the board's heap. Half the cases are literal expressions (so the compiler's constant folding is exercised), half
take their operands as arguments (so the runtime operators are); one in eight is an augmented
assignment. Operands favour the edges where
representations change: +-2**30 (small int), +-2**31, +-2**32, +-2**62, +-2**63, +-2**64.
"""
import os
import random
import subprocess
import sys
import tempfile

EDGES = [0, 1, -1, 2, -2, 3, 7, -7, 10, 255, 256]
for base in (30, 31, 32, 62, 63, 64):
    for d in (-1, 0, 1):
        EDGES += [2**base + d, -(2**base) + d]
EDGES += [10**18, -(10**18), 10**20 + 3, -(10**25), 3**60]

CHUNK = 200
BINARY = ["+", "-", "*", "//", "%", "&", "|", "^"]
COMPARE = ["<", "<=", ">", ">=", "==", "!="]


def operand(rng):
    r = rng.random()
    if r < 0.45:
        return rng.choice(EDGES)
    if r < 0.7:
        return rng.randint(-1000, 1000)
    bits = rng.choice([16, 29, 30, 31, 33, 48, 61, 62, 63, 65, 100, 128, 200, 300])
    v = rng.getrandbits(bits) | 1 << (bits - 1)
    return -v if rng.random() < 0.5 else v


def expr(rng, leaves, depth):
    """An expression over the leaf texts; sizes stay bounded (small powers, shifts under 140 bits)."""
    if depth == 0 or rng.random() < 0.25:
        return rng.choice(leaves)
    r = rng.random()
    if r < 0.6:
        return "(%s %s %s)" % (expr(rng, leaves, depth - 1), rng.choice(BINARY), expr(rng, leaves, depth - 1))
    if r < 0.72:
        return "(%s%s)" % (rng.choice(["-", "~", "+"]), expr(rng, leaves, depth - 1))
    if r < 0.85:
        # Mostly in range; now and then a negative count, which must raise ValueError.
        count = rng.choice([0, 1, 2, 29, 30, 31, 32, 33, 62, 63, 64, 65, 100, 137, -1, -5])
        return "(%s %s %d)" % (expr(rng, leaves, depth - 1), rng.choice(["<<", ">>"]), count)
    return "(%s ** %d)" % (expr(rng, leaves, 0), rng.choice([0, 1, 2, 3, 5, 7, 12, 31]))


def case_expr(rng, leaves):
    """An arithmetic expression, or a (possibly chained) comparison of them. Comparisons stay at the
    top or under + and *: our bool is the integers 0 and 1 under every operator, so True & False is 0
    here and False in CPython, a deliberate difference."""
    r = rng.random()
    if r < 0.7:
        return expr(rng, leaves, 3)
    a, b = expr(rng, leaves, 2), expr(rng, leaves, 2)
    if r < 0.8:
        cmp = "(%s %s %s %s %s)" % (a, rng.choice(COMPARE), b, rng.choice(COMPARE), rng.choice(leaves))
    else:
        cmp = "(%s %s %s)" % (a, rng.choice(COMPARE), b)
    if r < 0.9:
        return cmp
    return "(%s %s %s)" % (cmp, rng.choice(["+", "*"]), rng.choice(leaves))


def literal(rng, v):
    """v as source text, now and then in hex, so big literals of both bases are parsed."""
    if rng.random() < 0.15:
        return ("-" if v < 0 else "") + hex(abs(v))
    return str(v)


# Augmented assignment has its own operator codes and may update a big integer in place: the helpers
# return the result and the original operand, which must be unchanged.
AUGMENTED = {"add": "+", "sub": "-", "mul": "*", "floordiv": "//", "mod": "%", "and": "&", "or": "|",
             "xor": "^", "lshift": "<<", "rshift": ">>", "pow": "**"}
PRELUDE = '''def show(f, *args):
    try:
        print(f(*args))
    except ZeroDivisionError:
        print("ZeroDivisionError")
    except ValueError:
        print("ValueError")
''' + "".join("def aug_%s(a, b):\n    x = a\n    x %s= b\n    return (x, a)\n" % kv for kv in AUGMENTED.items())


def generate(seed, count):
    """The case lines, in order."""
    rng = random.Random(seed)
    cases = []
    for i in range(count):
        if i % 8 == 7:
            name = rng.choice(sorted(AUGMENTED))
            b = rng.choice([0, 1, 3, 31, 33, 64, 70, -1]) if name in ("lshift", "rshift", "pow") else operand(rng)
            if name == "pow" and b < 0:
                b = 2
            cases.append("show(aug_%s, %s, %s)" % (name, literal(rng, operand(rng)), literal(rng, b)))
        elif i % 2 == 0:
            leaves = [literal(rng, operand(rng)) for _ in range(3)]
            text = case_expr(rng, leaves)
            cases.append("show(lambda: %s)" % text)
        else:
            values = [operand(rng) for _ in range(3)]
            leaves = ["a", "b", "c"]
            text = case_expr(rng, leaves)
            cases.append("show(lambda a, b, c: %s, %d, %d, %d)" % ((text,) + tuple(values)))
    return cases


def run(cmd):
    p = subprocess.run(cmd, capture_output=True, text=True, timeout=100)
    return p.returncode, p.stdout.splitlines(), p.stderr


def run_chunk(qnrun, path, cases):
    """Indices (within cases) whose lines differ, with both outputs; raises if CPython fails."""
    with open(path, "w") as f:
        f.write(PRELUDE + "\n".join(cases) + "\n")
    # No cap on the digits printed: CPython's default refuses ints over 4300 digits.
    c_status, want, c_err = run(["/usr/bin/python3", "-X", "int_max_str_digits=0", path])
    if c_status != 0 or len(want) != len(cases):
        raise SystemExit("CPython did not run the generated program (status %d):\n%s" % (c_status, c_err))
    o_status, got, o_err = run([qnrun, path])
    bad = [(i, want[i], got[i] if i < len(got) else "<no line>") for i in range(len(cases))
           if i >= len(got) or got[i] != want[i]]
    return bad, o_status, o_err


def main():
    args = sys.argv[1:]
    seed, count, keep = 20260924, 3200, None
    qnrun = None
    while args:
        a = args.pop(0)
        if a == "--seed":
            seed = int(args.pop(0))
        elif a == "--count":
            count = int(args.pop(0))
        elif a == "--keep":
            keep = args.pop(0)
        else:
            qnrun = a
    if qnrun is None:
        raise SystemExit(__doc__)
    cases = generate(seed, count)
    n_bad = 0
    shown = 0
    with tempfile.TemporaryDirectory() as tmp:
        for start in range(0, count, CHUNK):
            chunk = cases[start:start + CHUNK]
            path = os.path.join(tmp, "int_differential_%d.py" % start)
            bad, o_status, o_err = run_chunk(qnrun, path, chunk)
            if not bad and o_status == 0:
                continue
            if keep:
                with open(keep, "w") as f:
                    f.write(PRELUDE + "\n".join(chunk) + "\n")
            n_bad += max(len(bad), 1)
            for i, want, got in bad[:12 - shown]:
                print("case %d: %s\n  CPython: %s\n  ours:    %s" % (start + i, chunk[i], want[:200], got[:200]))
                shown += 1
            if o_status != 0:
                print("qnrun status %d on cases %d-%d:\n%s" % (o_status, start, start + len(chunk) - 1, o_err[-2000:]))
    if n_bad == 0:
        print("%d cases agree (seed %d)" % (count, seed))
        return 0
    print("%d of %d cases differ (seed %d)" % (n_bad, count, seed))
    return 1


if __name__ == "__main__":
    sys.exit(main())
