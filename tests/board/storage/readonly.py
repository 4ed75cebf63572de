# Who may write the internal drive: not Python while the USB host may (EROFS for every kind of write),
# Python after remount("/", readonly=False), the USB host again after readonly=True, both with the
# concurrent-write protection off; remount and getmount accept only mount points.
import os
import storage

root = storage.getmount("/")


def writes():
    """The result of each kind of write: 'ok' or the errno."""
    results = []
    for op in (lambda: open("/w.txt", "w").close(), lambda: open("/code.py", "a").close(),
               lambda: open("/code.py", "r+").close(), lambda: open("/new.bin", "xb").close(),
               lambda: os.mkdir("/newdir"), lambda: os.rmdir("/lib"), lambda: os.remove("/settings.toml"),
               lambda: os.rename("/sd", "/sd2"), lambda: os.utime("/code.py", (0, 1700000000))):
        try:
            op()
            results.append("ok")
        except OSError as e:
            results.append(e.args[0])
    return results


def undo():
    os.remove("/w.txt")
    os.remove("/new.bin")
    os.rmdir("/newdir")
    os.mkdir("/lib")
    open("/settings.toml", "w").close()
    os.rename("/sd2", "/sd")


print("at start", root.readonly, writes())
try:
    root.label = "OTHER"
except OSError as e:
    print("label", e.args)
with open("/code.py") as f:
    print(f.read(6), root.label)  # reading is always allowed

storage.remount("/", readonly=False)
print("python writes", root.readonly, writes())
undo()
root.label = "RENAMED"
print(root.label)

storage.remount("/", readonly=True)
print("usb writes", root.readonly, writes())

storage.remount("/", readonly=True, disable_concurrent_write_protection=True)
print("both write", root.readonly, writes())
undo()

storage.remount("/", False)  # readonly also positional
print("python again", root.readonly)

for path in ("/lib", "/nope", "lib", "/sd"):
    for name, fn in (("remount", storage.remount), ("getmount", storage.getmount)):
        try:
            fn(path)
        except OSError as e:
            print(name, path, e.args)
print(storage.getmount("/") is root, type(root).__name__)
os.chdir("/lib")
print(storage.getmount("..") is root)  # relative paths are taken from the current folder
