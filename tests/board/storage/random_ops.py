# Seeded random file-operation sequences (open modes, seek, read, write, truncation by "w", append, rename,
# remove), printed step by step; CPython running the same script over a host folder is the oracle. Binary
# files are unbuffered, so positions are the file's own on both sides. Invalid steps are not generated:
# which exception type CPython raises for them is its own.
try:
    import storage

    storage.remount("/", readonly=False)
except ImportError:
    pass
import os

NAMES = ("t/a.bin", "t/b.bin", "t/c.bin")
MODES = ("rb", "wb", "ab", "r+b", "w+b", "a+b", "xb")


class Lcg:
    def __init__(self, seed):
        self.state = seed

    def below(self, n):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.state >> 8) % n


def exists(name):
    try:
        os.stat(name)
        return True
    except OSError:
        return False


def size_of(name):
    return os.stat(name)[6]


def payload(step, n):
    return bytes([(step * 7 + i * 13) & 0xFF for i in range(n)])


def run(seed, steps):
    rnd = Lcg(seed)
    f = None
    mode = ""
    for step in range(steps):
        if f is None:
            kind = rnd.below(10)
            name = NAMES[rnd.below(len(NAMES))]
            if kind < 6:
                mode = MODES[rnd.below(len(MODES))]
                try:
                    f = open(name, mode, buffering=0)
                    print(step, "open", name, mode, f.tell())
                except OSError as e:
                    print(step, "open", name, mode, "errno", e.args[0])
            elif kind < 8:
                other = NAMES[rnd.below(len(NAMES))]
                if exists(name) and other != name:
                    os.rename(name, other)
                    print(step, "rename", name, other)
            elif kind < 9:
                if exists(name):
                    os.remove(name)
                    print(step, "remove", name)
            elif exists(name):
                print(step, "size", name, size_of(name))
            continue
        kind = rnd.below(10)
        readable = "r" in mode or "+" in mode
        writable = mode != "rb"
        if kind < 3:
            whence = rnd.below(3)
            base = 0 if whence == 0 else f.tell() if whence == 1 else f.seek(0, 2)
            offset = rnd.below(1200) - min(base, 300)
            print(step, "seek", offset, whence, f.seek(offset, whence))
        elif kind < 5 and readable:
            data = f.read(rnd.below(900))
            print(step, "read", len(data), data[:8], f.tell())
        elif kind < 8 and writable:
            n = rnd.below(1500)
            print(step, "write", f.write(payload(step, n)), f.tell())
        elif kind < 9:
            print(step, "tell", f.tell())
        else:
            f.close()
            f = None
            print(step, "close")
    if f is not None:
        f.close()
    for name in NAMES:
        if exists(name):
            with open(name, "rb") as g:
                data = g.read()
            print("end", name, len(data), sum(data), data[-4:])
            os.remove(name)


os.mkdir("t")
for seed in (1, 7, 42, 2024):
    print("seed", seed)
    run(seed, 120)
os.rmdir("t")
