# The os functions that are not storage: uname's fixed named tuple, urandom, sep.
import os

u = os.uname()
print(len(u), tuple(u))
print(u.sysname, u.nodename, u.release, u.version, u.machine, u[4] is u.machine)
print(u == os.uname(), isinstance(u, tuple))
a, b = os.urandom(16), os.urandom(16)
print(type(a).__name__, len(a), len(os.urandom(0)), a != b)
print(len(os.urandom(1000)))
for bad in (-1, "4", None):
    try:
        os.urandom(bad)
    except (ValueError, TypeError) as e:
        print(repr(bad), type(e).__name__)
print(os.sep)
