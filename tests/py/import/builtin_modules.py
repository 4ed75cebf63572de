# Importing built-in modules: forms of import, what they bind, and the errors of failed imports.
import sys
import gc as collector
from time import monotonic
from sys import path, modules

print(sys.__name__, collector.__name__, callable(monotonic), type(path).__name__, type(modules).__name__)
print(__import__("sys") is sys, __name__)

for name in ("no_such_module_here", "sys.no_such_submodule"):
    try:
        __import__(name)
    except ImportError:
        print(name, "ImportError")
    print(name in sys.modules)

try:
    from sys import no_such_name
except ImportError:
    print("from sys import no_such_name: ImportError")

try:
    from . import anything
except ImportError:
    print("relative import at top level: ImportError")

for args in (("",), ("x", None, None, None, -1)):
    try:
        __import__(*args)
    except ValueError:
        print(args, "ValueError")

import builtins
builtins.shadow_value = 42
print(shadow_value)
del builtins.shadow_value
try:
    shadow_value
except NameError:
    print("shadow gone: NameError")
