# The traceback module in the board's format (no source lines): limits, chains, the older
# (type, value, tb) form, printing to an object, and that options used for one printing leave the
# exception as it was.
import traceback

class Collect:
    def __init__(self):
        self.parts = []
    def write(self, s):
        self.parts.append(s)
    def text(self):
        return "".join(self.parts)

# The raising code is compiled under a fixed file name, so the entries read the same wherever this runs.
SOURCE = """
def inner():
    raise ValueError("deep")

def middle():
    inner()

def outer():
    middle()

def caught(f):
    try:
        f()
    except Exception as e:
        return e

def during():
    try:
        outer()
    except ValueError:
        raise KeyError("while handling")

def cause():
    try:
        outer()
    except ValueError as v:
        raise RuntimeError("wrapped") from v

def no_cause():
    try:
        outer()
    except ValueError:
        raise RuntimeError("alone") from None

def divide():
    return 1 / 0
"""
exec(compile(SOURCE, "where.py", "exec"))

e = caught(outer)
print("-- all")
traceback.print_exception(e)
for limit in (1, -1, 0, 10):
    print("-- limit", limit)
    traceback.print_exception(e, limit=limit)

for f in (during, cause, no_cause):
    print("--", f.__name__)
    traceback.print_exception(caught(f), limit=-1)

c = caught(cause)
print("-- chain=False")
traceback.print_exception(c, chain=False)
print("-- limit 0 with its chain")
traceback.print_exception(c, limit=0)
print("-- old form, no traceback")
traceback.print_exception(type(e), e, None)
print("-- old form, another traceback")
traceback.print_exception(None, c, e.__traceback__)
print("-- still whole afterwards")
traceback.print_exception(c)

print("-- format_exception")
lines = traceback.format_exception(e, limit=2)
print(len(lines), all(line.endswith("\n") for line in lines))
out = Collect()
traceback.print_exception(e, limit=2, file=out)
print("".join(lines) == out.text())
print(traceback.format_exception(caught(divide), limit=-1))
print(traceback.format_exception(ValueError("never raised")))

print("-- errors")
for call in (lambda: traceback.print_exception(5),
             lambda: traceback.format_exception(e, e),
             lambda: traceback.print_exception(None, e, 5),
             lambda: traceback.print_exception(e, colour=1),
             lambda: traceback.print_exception(e, limit="x"),
             lambda: traceback.print_exception()):
    x = caught(call)
    print(type(x).__name__, x)

class Broken:
    def write(self, s):
        raise OSError(5)

for chain in (False, True):
    x = caught(lambda: traceback.print_exception(c, chain=chain, file=Broken()))
    print("write failed:", x, c.__cause__ is not None, len(traceback.format_exception(c)))
