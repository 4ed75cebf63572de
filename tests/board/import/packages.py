# Import from files on the drive (the folder packages/): packages and submodules, relative imports, a
# namespace package, a file beside a folder of the same name, failed imports, module __getattr__ and
# circular imports. CPython is the oracle.
import sys

top = __import__("a.b")
import a.b

print(top is a, a.b.X, a.TOP, "a" in sys.modules, "a.b" in sys.modules, sys.modules["a.b"] is a.b)
from a import b

print(b is a.b, __import__("a.b", None, None, ["X"]) is a.b)
import a.b as ab

print(ab is a.b)

import ns.sub.m

print(ns.sub.m.Y, hasattr(ns, "__path__"), hasattr(ns.sub, "__path__"), "ns.sub" in sys.modules)

import pkg

print(pkg.WHO, hasattr(pkg, "__path__"))

try:
    from . import anything
except ImportError as e:
    print("relative import at top level:", type(e).__name__)

import rel

print(rel.x.V, rel.P, rel.f(), rel.ALIAS, hasattr(rel, "_HIDDEN"), "rel.x" in sys.modules, "rel.y" in sys.modules)

for attempt in range(2):
    try:
        import fails
    except ValueError as e:
        print("import failed:", e, "fails" in sys.modules)

import lazy

print(lazy.REAL, lazy.anything, getattr(lazy, "no_such", "default"))
from lazy import other

print(other)
# __getattr__ refusing a name makes `from` fail as an import, not an attribute error.
try:
    from lazy import no_thing
except ImportError as e:
    print(type(e).__name__)

import circ_a

print(circ_a.A, circ_a.circ_b.B)

for name in ("nosuch", "a.nosuch", "nosuch.deeper"):
    try:
        __import__(name)
    except ImportError:
        print(name, "not found", name in sys.modules)
