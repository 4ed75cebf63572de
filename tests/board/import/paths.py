# Where import looks (the folder paths/ is on the drive): sys.path and its changes, /lib, modules already
# loaded, messages of failed imports, and a module with a syntax error (file and line in the traceback).
import sys

print(sys.path)
import rootmod, libmod

print(rootmod.WHERE, libmod.WHERE, rootmod.__file__, libmod.__file__)  # "/" comes before "/lib"
print(repr(rootmod).startswith("<module 'rootmod' from "), repr(sys))
import libpkg

print(libpkg.part.NAME, libpkg.__path__, libpkg.__file__)
import usys

print(usys is sys)

# sys.path replaced: only /lib is searched, but modules already loaded are still found.
sys.path = ["/lib"]
import rootmod

print("loaded module still found:", rootmod.WHERE)
del sys.modules["libmod"]
import libmod

print("libmod now from", libmod.WHERE)
try:
    import up
except ImportError as e:
    print(e)

# An empty sys.path ignores modules loaded from files; built-in modules are still there.
sys.path = []
for name in ("rootmod", "os"):
    try:
        print(name, __import__(name).__name__)
    except ImportError as e:
        print(e)
sys.path = ["", "/", "/lib"]

for name in ("nosuch", "libpkg.nosuch", "nosuch.deeper"):
    try:
        __import__(name)
    except ImportError as e:
        print(e)
try:
    from libpkg import nothing
except ImportError as e:
    print(e)
try:
    from rootmod import nothing
except ImportError as e:
    print(e)
try:
    import up.beyond
except ImportError as e:
    print("up.beyond:", e, "up.beyond" in sys.modules)
try:
    from . import x
except ImportError as e:
    print(e)
for bad in ((-1,), ("",)):
    try:
        __import__(*bad) if bad[0] == "" else __import__("x", None, None, None, bad[0])
    except ValueError as e:
        print("ValueError", e.args)
sys.path = ["/" + "x" * 100]
try:
    import toolong
except RuntimeError as e:
    print("RuntimeError", e.args)
sys.path = [""]
import syntax_error
