# Errors of the filesystem are the OSError subclasses their numbers stand for, so programs catch them
# by kind; every one is still an OSError with its errno.
import errno
import os

for what, call in (("open", lambda: open("missing.txt")), ("stat", lambda: os.stat("missing.txt")),
                   ("listdir", lambda: os.listdir("missing_dir")),
                   ("chdir", lambda: os.chdir("missing_dir"))):
    try:
        call()
    except FileNotFoundError as e:
        print(what, type(e).__name__, e.errno == errno.ENOENT, isinstance(e, OSError))
try:
    open("missing.txt")
except OSError as e:
    print("also an OSError:", e.errno == errno.ENOENT)
