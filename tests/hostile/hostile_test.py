#!/usr/bin/python3
# Hostile and careless programs on the simulated board: deep nesting that native code walks recursively
# (comparing, hashing, searching, sorting, printing, chained iterators, the collector), containers that hold
# themselves, and values that fail while a traceback prints. Each program runs alone with `korvane-sim run`
# and must end with status 0, or 1 after a clean traceback; never a signal, safe mode or a hang.
# Usage: hostile_test.py PATH-TO-korvane-sim GROUP (one of the names in GROUPS below).
import os
import subprocess
import sys
import tempfile

TIMEOUT = 400
DEPTHS = (10, 1000, 100000)
# In the build that collects on every allocation, building a 100,000-deep structure costs a collection per
# level: those programs switch automatic collection off first (gc.collect() still runs, and the depth of
# the native paths is the same).
STRESS_PROLOGUE = "import gc\ngc.disable()\n" if os.environ.get("KV_GC_STRESS") == "1" else ""

# Programs with @N, run at each depth. Most build a chain N deep, then walk it.
NESTED_LISTS = "a = b = []\nfor i in range(@N):\n    a = [a]\n    b = [b]\n"
DEEP = {
    "compare": {
        "list ==": NESTED_LISTS + "print(a == b)",
        "list <": NESTED_LISTS + "print(a < b)",
        "list in": NESTED_LISTS + "print(a in [b])",
        "list.index": NESTED_LISTS + "print([b].index(a))",
        "list.count": NESTED_LISTS + "print([b, b].count(a))",
        "list.remove": NESTED_LISTS + "l = [b]\nl.remove(a)\nprint(l)",
        "sorted": NESTED_LISTS + "print(len(sorted([a, b, a])))",
        "max": NESTED_LISTS + "print(len(max([a, b])))",
        "tuple <": "a = b = ()\nfor i in range(@N):\n    a = (a,)\n    b = (b,)\nprint(a < b)",
        "dict ==": "a = {}\nb = {}\nfor i in range(@N):\n    a = {1: a}\n    b = {1: b}\nprint(a == b)",
        "dict items ==": "a = {}\nb = {}\nfor i in range(@N):\n    a = {1: a}\n    b = {1: b}\nprint(a.items() == b.items())",
        "frozenset ==": "a = b = frozenset()\nfor i in range(@N):\n    a = frozenset([a])\n    b = frozenset([b])\nprint(a == b)",
        "deque ==": "from collections import deque\na = deque()\nb = deque()\nfor i in range(@N):\n    a = deque([a])\n    b = deque([b])\nprint(a == b)",
        "OrderedDict ==": "from collections import OrderedDict\na = OrderedDict()\nb = OrderedDict()\nfor i in range(@N):\n    a = OrderedDict(x=a)\n    b = OrderedDict(x=b)\nprint(a == b)",
        "user __eq__": "class E:\n    def __init__(s, i):\n        s.i = i\n    def __eq__(s, o):\n        return s.i == o.i\na = b = 0\nfor i in range(@N):\n    a = E(a)\n    b = E(b)\nprint(a == b)",
    },
    "hash": {
        "tuple dict key": "a = ()\nfor i in range(@N):\n    a = (a,)\nprint(len({a: 1}))",
        "tuple set item": "a = ()\nfor i in range(@N):\n    a = (a,)\nprint(len({a}))",
        "tuple lookup": "a = ()\nfor i in range(@N):\n    a = (a,)\nprint(a in {(): 1})",
        "frozenset": "a = frozenset()\nfor i in range(@N):\n    a = frozenset([a])\nprint(len({a}))",
        "user __hash__": "class H:\n    def __init__(s, i):\n        s.i = i\n    def __hash__(s):\n        return hash(s.i)\na = 0\nfor i in range(@N):\n    a = H(a)\nprint(hash(a) is not None)",
    },
    "print": {
        "list repr": "a = []\nfor i in range(@N):\n    a = [a]\nprint(len(repr(a)))",
        "dict repr": "a = {}\nfor i in range(@N):\n    a = {1: a}\nprint(len(f'{a!r}'))",
        "frozenset repr": "a = frozenset()\nfor i in range(@N):\n    a = frozenset([a])\nprint(len(repr(a)))",
        "set of frozensets": "a = frozenset()\nfor i in range(@N):\n    a = frozenset({a})\nprint(len(repr({a})))",
        "dict values view": "a = {}\nfor i in range(@N):\n    a = {1: a}.values()\nprint(len(repr(a)))",
        "deque repr": "from collections import deque\na = deque()\nfor i in range(@N):\n    a = deque([a])\nprint(len(repr(a)))",
        "OrderedDict repr": "from collections import OrderedDict\na = OrderedDict()\nfor i in range(@N):\n    a = OrderedDict(x=a)\nprint(len(repr(a)))",
        "str.format": "a = []\nfor i in range(@N):\n    a = [a]\nprint(len('{}'.format(a)))",
        "user __repr__": "class R:\n    def __init__(s, i):\n        s.i = i\n    def __repr__(s):\n        return 'R(%r)' % (s.i,)\na = 0\nfor i in range(@N):\n    a = R(a)\nprint(len(repr(a)))",
        "json.dumps": "import json\na = []\nfor i in range(@N):\n    a = [a]\nprint(len(json.dumps(a)))",
        "exception argument": "a = []\nfor i in range(@N):\n    a = [a]\nraise ValueError(a)",
        "cause chain": "e = None\nfor i in range(@N):\n    try:\n        raise ValueError(i) from e\n    except ValueError as x:\n        e = x\nraise e",
    },
    "iterate": {
        "map": "g = iter([1])\nfor i in range(@N):\n    g = map(abs, g)\nprint(list(g))",
        "zip": "g = iter([1])\nfor i in range(@N):\n    g = zip(g)\nprint(len(list(g)))",
        "filter": "g = iter([1])\nfor i in range(@N):\n    g = filter(None, g)\nprint(list(g))",
        "enumerate": "g = iter([1])\nfor i in range(@N):\n    g = enumerate(g)\nprint(len(list(g)))",
        "generator": "g = iter([1])\nfor i in range(@N):\n    g = (x for x in g)\nprint(list(g))",
        "closures": "f = lambda: 1\nfor i in range(@N):\n    f = (lambda g: lambda: g())(f)\nprint(f())",
        "collector": "import gc\na = []\nfor i in range(@N):\n    a = [a, {1: a}]\ngc.collect()\nprint('collected')",
        "json.loads": "import json\nprint(type(json.loads('[' * @N + ']' * @N)))",
        "eval": "print(eval('(' * @N + '1' + ')' * @N))",
    },
}

# Programs run once: containers that hold themselves, recursion through Python code called from native
# code, and values that fail while the traceback or the exit value is printed.
ONCE = {
    "self": {
        "list": "a = [1]\na.append(a)\nprint(a, [a], (a,), '%s' % (a,), '{}'.format(a), f'{a}')\nprint(a == a, a in a, a.count(a), a.index(a))",
        "dict": "d = {}\nd['k'] = d\nprint(d, d.keys(), d.values(), d.items(), d == d)",
        "two lists": "a = []\nb = [a]\na.append(b)\nprint(a, b)",
        "deque": "from collections import deque\nq = deque()\nq.append(q)\nprint(q, q == q)",
        "OrderedDict": "from collections import OrderedDict\no = OrderedDict()\no[1] = o\nprint(o)",
        "== of two": "a = []\na.append(a)\nb = []\nb.append(b)\nprint(a == b)",
        "< of two": "a = []\na.append(a)\nb = []\nb.append(b)\nprint(a < b)",
        "sorted": "a = []\na.append(a)\nb = []\nb.append(b)\nprint(sorted([a, b]))",
        "json.dumps": "import json\na = []\na.append(a)\nprint(json.dumps(a))",
        "exception argument": "a = []\na.append(a)\nraise ValueError(a)",
        "collector": "import gc\na = []\na.append(a)\nd = {}\nd[1] = d\na.append(d)\ndel a, d\ngc.collect()\nprint('ok')",
        "cause loop": "a = ValueError('a')\nb = ValueError('b')\na.__cause__ = b\nb.__cause__ = a\nraise a",
        "context of itself": "try:\n    e = ValueError('x')\n    e.__context__ = e\n    raise e\nexcept ValueError:\n    print('caught')\nraise ValueError('y')",
    },
    "reentry": {
        "__getattr__ through hasattr": "class A:\n    def __getattr__(s, n):\n        return hasattr(A(), n)\nprint(A().x)",
        "sort key that sorts": "def k(v):\n    return sorted([1, 2], key=k)\nprint(sorted([1, 2], key=k))",
        "__str__ of itself": "class A:\n    def __str__(s):\n        return str(s)\nprint(A())",
        "__repr__ through a list": "class A:\n    def __repr__(s):\n        return repr([s])\nprint(A())",
        "__eq__ through in": "class A:\n    def __eq__(s, o):\n        return s in [o]\nprint(A() == A())",
        "__hash__ of itself": "class A:\n    def __hash__(s):\n        return hash(s)\nprint({A()})",
        "__lt__ through max": "class A:\n    def __lt__(s, o):\n        return max(s, o) is s\nprint(A() < A())",
    },
    "traceback": {
        "argument __repr__ raises": "class X:\n    def __repr__(s):\n        raise ValueError\nraise ValueError(X())",
        "one of two arguments raises": "class X:\n    def __repr__(s):\n        raise ValueError\nraise ValueError(X(), 2)",
        "argument __repr__ recurses": "class X:\n    def __repr__(s):\n        return repr(s)\nraise ValueError(X())",
        "SystemExit value __str__ raises": "class X:\n    def __str__(s):\n        raise ValueError\nraise SystemExit(X())",
        "huge float precision": "print(len('%.*f' % (2 ** 31 - 1, 1.0)))",
        "huge format() precision": "print(len(format(1.5, '.2147483647e')))",
        "struct offset at the most negative int": "import struct\nstruct.pack_into('I', bytearray(8), -2 ** 31, 1)",
        "format spec of the wrong type": "for spec in (7, None, b'd', [], 1.5):\n    for v in (1, 1.5, 'a', 2 ** 70, 1j):\n        try:\n            format(v, spec)\n        except TypeError:\n            pass\n        try:\n            v.__format__(spec)\n        except (TypeError, AttributeError):\n            pass\nprint('ok')",
    },
}

GROUPS = sorted(DEEP) + sorted(ONCE)


def programs(group):
    if group in DEEP:
        for name, text in DEEP[group].items():
            for n in DEPTHS:
                yield f"{name} at {n}", (STRESS_PROLOGUE if n >= 100000 else "") + text.replace("@N", str(n))
    else:
        yield from ONCE[group].items()


def clean_end(status, out):
    """None when the run ended as a program should; else what went wrong."""
    if status < 0:
        return f"killed by signal {-status}"
    if status not in (0, 1):
        return f"exit status {status}"
    if "safe mode" in out.lower() or "NLR jump failed" in out:
        return "fell into safe mode"
    if status == 1 and out == "":
        return None  # a SystemExit whose value cannot be shown
    if status == 1:
        lines = out.rstrip("\n").split("\n")
        if lines[-1].startswith("MemoryError") and "Traceback (most recent call last):" not in lines:
            return None  # with the heap full there may be no room for the traceback's entries
        try:
            start = max(i for i, line in enumerate(lines) if line == "Traceback (most recent call last):")
        except ValueError:
            return "status 1 without a traceback"
        frames, last = lines[start + 1:-1], lines[-1]
        if not frames or not all(line.startswith("  File ") for line in frames):
            return "a traceback with stray lines"
        name = last.split(":", 1)[0]
        if not name.isidentifier():
            return f"a traceback that does not end in an exception line: {last!r}"
    return None


def main():
    exe, group = os.path.abspath(sys.argv[1]), sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as workdir:
        prog = os.path.join(workdir, "prog.py")
        for name, text in programs(group):
            with open(prog, "w") as f:
                f.write(text + "\n")
            try:
                p = subprocess.run([exe, "run", prog], capture_output=True, timeout=TIMEOUT, stdin=subprocess.DEVNULL,
                                   env=dict(os.environ, TMPDIR=workdir), cwd=workdir)
                out = p.stdout.decode("utf-8", "replace")
                problem = clean_end(p.returncode, out)
            except subprocess.TimeoutExpired:
                problem, out = "did not end", ""
            if problem is not None:
                failures.append(f"{group}: {name}: {problem}\n{out[-600:]}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
