# VfsFat over block devices written in Python, mounted into the VFS with storage.mount: formatting, the
# mount rules and their errors, paths across and inside mounts, unmounting by path and by object.
import gc
import os
import storage
import sys


def attempt(label, fn):
    try:
        print(label, repr(fn()))
    except Exception as e:
        print(label, type(e).__name__, e.args)


class RAMDisk:
    """The newer protocol: readblocks, writeblocks and ioctl (4 block count, 5 block size)."""

    def __init__(self, blocks):
        self.data = bytearray(512 * blocks)
        self.syncs = 0

    def readblocks(self, block, buf):
        buf[:] = self.data[block * 512:block * 512 + len(buf)]

    def writeblocks(self, block, buf):
        self.data[block * 512:block * 512 + len(buf)] = buf

    def ioctl(self, op, arg):
        if op == 3:
            self.syncs += 1
        if op == 4:
            return len(self.data) // 512
        if op == 5:
            return 512


class OldDisk(RAMDisk):
    """The older protocol: count and sync instead of ioctl."""
    ioctl = None

    def count(self):
        return len(self.data) // 512

    def sync(self):
        self.syncs += 1


del OldDisk.ioctl

disk = RAMDisk(128)
attempt("mount a blank device", lambda: storage.mount(storage.VfsFat(disk), "/sd"))
storage.VfsFat.mkfs(disk)
vfs = storage.VfsFat(disk)
attempt("mount on a file", lambda: storage.mount(vfs, "/code.py"))
attempt("mount on a missing folder", lambda: storage.mount(vfs, "/nowhere"))
attempt("mount something else", lambda: storage.mount(disk, "/sd"))
storage.mount(vfs, "/sd")
print(storage.getmount("/sd") is vfs, vfs.readonly, vfs.label == "", os.listdir("/sd"))
attempt("mount again at /sd", lambda: storage.mount(vfs, "/sd"))
attempt("mount at / again", lambda: storage.mount(storage.getmount("/"), "/"))

# The RAM disk hides the flash's /sd/placeholder.txt; "/sdcard" is not under "/sd".
with open("/sd/ram.txt", "w") as f:
    f.write("on the RAM disk")
print(os.listdir("/sd"), open("/sd/ram.txt").read(), os.stat("/sd/ram.txt")[6])
attempt("placeholder hidden", lambda: open("/sd/placeholder.txt"))
attempt("/sdcard", lambda: os.stat("/sdcard"))
attempt("rename across mounts", lambda: os.rename("/sd/ram.txt", "/ram.txt"))
attempt("mkdir a mount point", lambda: os.mkdir("/sd"))
os.mkdir("/sd/sub")
attempt("mount inside a mount", lambda: storage.mount(storage.VfsFat(disk), "/sd/sub"))
os.chdir("/sd/sub")
with open("rel.txt", "w") as f:
    f.write("relative")
print(os.getcwd(), os.listdir(), os.listdir(".."), os.listdir("/sd/sub"))
size, _, total, free = os.statvfs("/sd")[:4]
print(size, total > free > 0)
vfs.label = "RAMDISK"
print(vfs.label, storage.getmount("/").label)
disk.syncs = 0
os.sync()
print("os.sync reaches the device", disk.syncs)

# Unmounting: the current folder goes back to the root; the flash's /sd shows again.
storage.umount("/sd")
print(os.getcwd(), os.listdir("/sd"))
attempt("umount again by object", lambda: storage.umount(vfs))
attempt("umount again by path", lambda: storage.umount("/sd"))
attempt("umount a plain folder", lambda: storage.umount("/lib"))

# Mounted read-only: Python may not write; remount changes that. The data outlived the unmount.
storage.mount(vfs, "/sd", readonly=True)
print(vfs.readonly, open("/sd/sub/rel.txt").read())
attempt("write read-only", lambda: open("/sd/new.txt", "w"))
attempt("mkdir read-only", lambda: os.mkdir("/sd/new"))
storage.remount("/sd", readonly=False)
open("/sd/new.txt", "w").close()
print(sorted(os.listdir("/sd")))
storage.umount(vfs)

# The older protocol, a read-only device (no writeblocks) and a device whose reads fail.
old = OldDisk(128)
storage.VfsFat.mkfs(old)
storage.mount(storage.VfsFat(old), "/sd")
with open("/sd/old.txt", "w") as f:
    f.write("old protocol")
storage.umount("/sd")
print(old.syncs > 0)


class ReadOnlyDisk:
    def __init__(self, data):
        self.data = bytes(data)

    def readblocks(self, block, buf):
        buf[:] = self.data[block * 512:block * 512 + len(buf)]

    def count(self):
        return len(self.data) // 512


storage.mount(storage.VfsFat(ReadOnlyDisk(old.data)), "/sd")
print(open("/sd/old.txt").read())
attempt("write without writeblocks", lambda: open("/sd/x.txt", "w"))
attempt("mkdir without writeblocks", lambda: os.mkdir("/sd/x"))
storage.umount("/sd")


class FailingDisk(RAMDisk):
    def readblocks(self, block, buf):
        raise ValueError("medium error")


attempt("failing reads", lambda: storage.VfsFat(FailingDisk(128)))
attempt("too small to format", lambda: storage.VfsFat.mkfs(RAMDisk(8)))
attempt("not a device", lambda: storage.VfsFat(5))

# Import from a mounted volume.
storage.mount(storage.VfsFat(disk), "/sd")
with open("/sd/sub/onram.py", "w") as f:
    f.write("print('onram.py runs from', __file__)\nVALUE = 42\n")
sys.path.append("/sd/sub")
import onram

print(onram.VALUE)
storage.umount("/sd")

# A full volume: the write that does not fit stores what fits and fails with ENOSPC; removing frees it.
small = RAMDisk(128)
storage.VfsFat.mkfs(small)
storage.mount(storage.VfsFat(small), "/sd")
free = os.statvfs("/sd")[3]
with open("/sd/fill.bin", "wb") as f:
    written = 0
    try:
        while True:
            f.write(b"x" * 1000)
            written += 1000
    except OSError as e:
        print("full", e.args, os.statvfs("/sd")[3])
print(os.stat("/sd/fill.bin")[6] == free * 512, written < free * 512)
with open("/sd/more.txt", "w") as f:
    attempt("write on a full volume", lambda: f.write("y"))
os.remove("/sd/fill.bin")
os.remove("/sd/more.txt")
print(os.statvfs("/sd")[3] == free)

# A file left open on a Python device outlives a collection (its device cannot be written from the
# sweep) and is written back when the volume is unmounted.
def leave_open():
    f = open("/sd/left.txt", "w")
    f.write("written back at umount")


leave_open()
gc.collect()
storage.umount("/sd")
vfs = storage.VfsFat(small)
storage.mount(vfs, "/sd")
print(open("/sd/left.txt").read())
storage.umount(vfs)
