# os path and directory functions on the internal drive: the current directory, listing, stat, rename,
# remove, and the error numbers the FAT results map to.
import os
import storage

storage.remount("/", readonly=False)


def attempt(label, fn):
    try:
        print(label, repr(fn()))
    except Exception as e:
        print(label, type(e).__name__, e.args)


def touch(path, data=b""):
    with open(path, "wb") as f:
        f.write(data)


print(sorted(os.listdir()), os.listdir("/lib"), os.listdir("/sd"), os.getcwd())
os.mkdir("d")
touch("d/f.txt", b"12345")
os.mkdir("/d/sub/")
print(sorted(os.listdir("d")), sorted(os.listdir("/d/")), sorted(os.listdir(b"/d")))

# stat: a file, folders, the VFS root, and the root of the internal filesystem object.
st = os.stat("d/f.txt")
print(st[0] == 0x8000, st[6], st[7] == st[8] == st[9], st[7])
print(os.stat("d")[:7], os.stat("/d/")[0])
print(os.stat("/"))
print(storage.getmount("/").stat("/"))
vfs = os.statvfs("/")
print(vfs[0] == vfs[1], vfs[0] % 512, vfs[2] > vfs[3] > 0, vfs[3] == vfs[4], vfs[5:])
free = vfs[3]
touch("d/cluster.bin", b"x" * (vfs[0] * 3))
print("three clusters more in use", free - os.statvfs("/d")[3])
os.remove("d/cluster.bin")

# The current directory: relative paths, "." and "..", never above the root.
os.chdir("d")
print(os.getcwd(), sorted(os.listdir()), os.stat("f.txt")[6])
os.chdir("sub")
touch("deep.txt")
print(os.getcwd(), os.listdir(), os.listdir(".."))
os.chdir("../..")
print(os.getcwd())
os.chdir("lib/../lib/./x/..")
print(os.getcwd())
os.chdir("/../../d/./sub/..")
print(os.getcwd())
os.chdir("/")
attempt("chdir to a missing folder", lambda: os.chdir("/nope"))
attempt("chdir to a file", lambda: os.chdir("/d/f.txt"))
print(os.getcwd())

# Rename: files, folders, onto an existing file (replaced), onto a folder or into itself (refused).
touch("old.txt", b"old")
touch("target.txt", b"target")
os.rename("old.txt", "target.txt")
with open("target.txt") as f:
    print(sorted(n for n in os.listdir() if n.endswith(".txt")), f.read())
os.rename("d", "d2")
print("d" in os.listdir(), os.listdir("d2/sub"))
attempt("rename a missing file", lambda: os.rename("nope", "x"))
attempt("rename onto a folder", lambda: os.rename("target.txt", "lib"))
attempt("rename a folder into itself", lambda: os.rename("d2", "d2/sub/d2"))
attempt("rename into a missing folder", lambda: os.rename("target.txt", "nofolder/t.txt"))

# Removing: the wrong kind, missing entries, non-empty folders, the root.
attempt("mkdir existing", lambda: os.mkdir("d2"))
attempt("mkdir /", lambda: os.mkdir("/"))
attempt("mkdir in a missing folder", lambda: os.mkdir("no/such"))
attempt("rmdir a non-empty folder", lambda: os.rmdir("d2/sub"))
attempt("rmdir a file", lambda: os.rmdir("target.txt"))
attempt("remove a folder", lambda: os.remove("d2"))
attempt("remove missing", lambda: os.remove("nope"))
attempt("rmdir missing", lambda: os.rmdir("nope"))
attempt("stat missing", lambda: os.stat("nope"))
attempt("listdir missing", lambda: os.listdir("nope"))
attempt("listdir a file", lambda: os.listdir("target.txt"))
attempt("remove /", lambda: os.remove("/"))
attempt("path of the wrong type", lambda: os.stat(5))
os.unlink("d2/sub/deep.txt")
os.rmdir("d2/sub")
os.remove("d2/f.txt")
os.rmdir("d2")
os.remove("target.txt")
print(sorted(os.listdir("/")))

# utime sets the modification time (two-second steps).
touch("dated.txt")
os.utime("dated.txt", (0, 1700000001))
print(os.stat("dated.txt")[7:])
attempt("utime before 1980", lambda: os.utime("dated.txt", (0, 0)))
os.sync()
