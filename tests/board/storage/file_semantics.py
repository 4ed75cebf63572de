# File positions as CPython keeps them: append mode writes at the end whatever the position, seeking past
# the end grows nothing until a write (which fills the gap with zeros), and a read-mode position is kept.
# Binary files are opened unbuffered: CPython's buffered tell() after an append is not the file's position.
try:
    import storage

    storage.remount("/", readonly=False)
except ImportError:
    pass
import os


def size(path):
    return os.stat(path)[6]


def show(label, fn):
    try:
        print(label, repr(fn()))
    except OSError as e:
        print(label, "OSError", e.args[0])


with open("log.txt", "wb") as f:
    f.write(b"0123456789")
for mode in ("ab", "a+b", "a"):
    with open("log.txt", mode, buffering=0 if "b" in mode else -1) as f:
        print(mode, f.tell())
        f.seek(0)
        f.write(b"NEW" if "b" in mode else "new")
        print(" after write", f.tell())
        if "+" in mode:
            f.seek(2)
            print(" read", f.read(4), f.tell())
            f.write(b"!")
            print(" tell", f.tell())
    with open("log.txt", "rb") as f:
        print(" file", f.read())

# Seeking past the end.
with open("gap.bin", "w+b", buffering=0) as f:
    print("seek", f.seek(5000), f.tell(), f.read())
print("size after seek only", size("gap.bin"))
with open("gap.bin", "w+b", buffering=0) as f:
    f.write(b"ab")
    f.seek(700)
    f.write(b"cd")
    print("tell", f.tell())
    f.seek(0)
    data = f.read()
print("gap", len(data), data[:4], data[2:700] == bytes(698), data[700:])
with open("gap.bin", "r+b", buffering=0) as f:
    f.seek(10, 2)
    print("r+b past end", f.tell(), f.read())
print("size", size("gap.bin"))

# Reading: the position is where it was put.
with open("log.txt", "rb") as f:
    print("rb seek", f.seek(100), f.tell(), f.read(), f.seek(-3, 1), f.read(2), f.tell())
    print("from end", f.seek(-2, 2), f.read())

# Writing nothing to a file opened for reading is still a write to it.
with open("log.txt", "rb") as f:
    try:
        f.write(b"")
        print("write(b'') accepted")
    except OSError:  # CPython: io.UnsupportedOperation, an OSError too
        print("write(b'') refused")
for name in ("log.txt", "gap.bin"):
    os.remove(name)
