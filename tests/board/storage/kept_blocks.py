# A block device written in Python that keeps the block buffers it is handed (past mkfs, which frees its
# work area afterwards) finds them empty later: writing into one changes nothing of the board's memory.
import gc
import storage


class KeepingDevice:
    def __init__(self, blocks):
        self.data = bytearray(512 * blocks)
        self.blocks = blocks
        self.kept = []

    def readblocks(self, n, buf):
        self.kept.append(buf)
        buf[:] = self.data[n * 512:n * 512 + len(buf)]

    def writeblocks(self, n, buf):
        self.kept.append(buf)
        self.data[n * 512:n * 512 + len(buf)] = buf

    def ioctl(self, op, arg):
        if op == 4:
            return self.blocks
        if op == 5:
            return 512
        return 0


dev = KeepingDevice(128)
storage.VfsFat.mkfs(dev)
print("buffers kept:", len(dev.kept) > 0, "all empty now:", all(len(b) == 0 for b in dev.kept))
scribbled = 0
for b in dev.kept:
    try:
        b[0] = 0xAA
        scribbled += 1
    except IndexError:
        pass
print("writes that landed:", scribbled)
junk = [bytearray(64) for i in range(100)]
gc.collect()
vfs = storage.VfsFat(dev)
storage.mount(vfs, "/sd")
with open("/sd/f.txt", "w") as f:
    f.write("still fine")
print(open("/sd/f.txt").read(), all(len(b) == 0 for b in dev.kept))
storage.umount("/sd")
