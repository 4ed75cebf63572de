# File objects from open(): every mode, reading, writing, seeking, lines, with, and their errors.
import storage

storage.remount("/", readonly=False)


def attempt(label, fn):
    try:
        print(label, repr(fn()))
    except Exception as e:
        print(label, type(e).__name__, e.args)


def contents(path):
    with open(path, "rb") as f:
        return f.read()


with open("data.bin", "wb") as f:
    print("wb", f.write(b"0123456789"), f.tell())
with open("data.bin", "rb") as f:
    print("rb", f.read(3), f.tell(), f.seek(-2, 2), f.read(), f.seek(1), f.read(2), f.seek(2, 1), f.read(1))
with open("data.bin", "ab") as f:
    print("ab starts at the end", f.tell(), f.write(b"AB"), f.tell())
print(contents("data.bin"))
with open("data.bin", "r+b") as f:
    f.seek(3)
    f.write(b"xx")
    f.seek(0)
    print("r+b", f.read())
with open("data.bin", "w+b") as f:
    print("w+b truncates", f.read())
    f.write(b"new")
    f.seek(0)
    print("w+b reads back", f.read())
with open("fresh.txt", "x") as f:
    f.write("made")
attempt("x on an existing file", lambda: open("fresh.txt", "x"))
with open("fresh.txt", "a+") as f:
    f.write("+more")
    f.seek(0)
    print("a+", f.read())
with open("fresh.txt", "r+") as f:
    f.write("M")
print(contents("fresh.txt"))
with open("fresh.txt", "w") as f:
    pass
print("w truncates", contents("fresh.txt"))

# Text mode: str in and out, UTF-8 on the drive, lines.
with open("lines.txt", "w") as f:
    f.write("one\ntwo\n\nfour é€")
with open("lines.txt") as f:
    print(type(f).__name__, repr(f.readline()), f.readlines())
with open("lines.txt") as f:
    print([line for line in f])
with open("lines.txt", "rb") as f:
    print(type(f).__name__, list(f))
with open("lines.txt") as f:
    f.seek(14)
    print(repr(f.read(1)), repr(f.read()))
# The mode decides the type: str only into a text file, no str into a binary one; nothing reaches the
# drive on a refused write.
with open("mixed.txt", "w") as f:
    for data in (b"bytes", bytearray(b"ba"), 5):
        attempt("text file takes %s" % type(data).__name__, lambda: f.write(data))
    f.write("text")
with open("mixed.txt", "ab") as f:
    attempt("binary file takes str", lambda: f.write("str"))
    print("binary file takes", f.write(b"B"), f.write(bytearray(b"A")))
with open("mixed.txt") as f, open("mixed.txt", "rb") as g:
    print(repr(f.read()), repr(g.read()), type(f.readline()).__name__, type(g.readline()).__name__)
buf = bytearray(5)
with open("lines.txt", "rb") as f:
    print("readinto", f.readinto(buf), buf)

# Open errors: bad modes, missing files and folders, the path in the error.
for mode in ("rw", "rbb", "q", "r++", "rbt", "", "wx"):
    attempt("mode %r" % mode, lambda: open("lines.txt", mode))
attempt("mode of the wrong type", lambda: open("lines.txt", 3))
attempt("NUL in the name", lambda: open("lines.txt\0.bak", "w"))
attempt("path of the wrong type", lambda: open(None))
root = storage.getmount("/")
attempt("VfsFat.open with a number", lambda: root.open(5, "r"))
attempt("VfsFat.remove with a number", lambda: root.remove(5))
attempt("label of the wrong type", lambda: setattr(root, "label", 5))
print(open("lines.txt").read(3), root.label)
attempt("missing", lambda: open("missing.txt"))
attempt("missing folder", lambda: open("nofolder/new.txt", "w"))
attempt("a folder", lambda: open("lib"))

# Operations a file's mode does not allow, and a closed file.
with open("lines.txt", "rb") as f:
    attempt("write to rb", lambda: f.write(b"x"))
with open("lines.txt", "ab") as f:
    attempt("read from ab", lambda: f.read())
f = open("lines.txt")
f.close()
f.close()
attempt("read after close", lambda: f.read())
with open("lines.txt") as g:
    attempt("seek before the start", lambda: g.seek(-1))
    attempt("seek whence 3", lambda: g.seek(0, 3))
attempt("read after with", lambda: g.read())
print(repr(open).startswith("<function"), str(g).startswith("<io.TextIOWrapper 0x"))

# A file nobody can reach still holds the library's lock until it is collected; writing it must not fail.
def peek(path):
    return open(path).read(3)


print(peek("lines.txt"))
with open("lines.txt", "w") as f:
    f.write("rewritten")
print(contents("lines.txt"))

# Larger than a cluster and a flash page, read back in pieces at odd offsets.
with open("big.bin", "wb") as f:
    for i in range(40):
        f.write(bytes([i]) * 1000)
with open("big.bin", "rb") as f:
    f.seek(33333)
    print(f.read(3), f.tell(), f.seek(-1, 2), f.read(), f.read())
