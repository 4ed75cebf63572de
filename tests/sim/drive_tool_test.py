#!/usr/bin/python3
# End-to-end checks of `korvane-sim drive`: files put on, listed, read, fetched and removed on a fresh image,
# with mtools and fsck.fat as the judges of what is on the volume; path errors; the drive's own fsck.
# Usage: drive_tool_test.py PATH-TO-korvane-sim CHECK (one of the names in CHECKS below).
import os
import subprocess
import sys
import tempfile

TIMEOUT = 120
VOLUME_OFFSET = 0x181000
VOLUME_SIZE = 0x27F000


def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def read(path):
    with open(path, "rb") as f:
        return f.read()


def fresh_image(exe, workdir):
    """An image the board has booted once (its drive made with the starter files)."""
    write(os.path.join(workdir, "one.py"), "print('one')\n")
    proc = subprocess.run([exe, "run", "one.py", "--image", "flash.img"], cwd=workdir, capture_output=True,
                          timeout=TIMEOUT)
    assert proc.returncode == 0 and proc.stdout == b"one\n", proc
    return "flash.img"


def drive(exe, workdir, *args, status=0):
    proc = subprocess.run([exe, "drive"] + list(args) + ["--image", "flash.img"], cwd=workdir, capture_output=True,
                          timeout=TIMEOUT)
    assert proc.returncode == status, (args, proc.returncode, proc.stdout, proc.stderr)
    return proc


def mtools(workdir, *args):
    proc = subprocess.run(list(args[:1]) + ["-i", f"flash.img@@{VOLUME_OFFSET:#x}"] + list(args[1:]), cwd=workdir,
                          capture_output=True, timeout=TIMEOUT)
    assert proc.returncode == 0, (args, proc)
    return proc.stdout


def fsck_fat(workdir):
    """fsck.fat -n over the volume cut out of the image: (status, report)."""
    volume = os.path.join(workdir, "volume.img")
    with open(os.path.join(workdir, "flash.img"), "rb") as f:
        f.seek(VOLUME_OFFSET)
        write(volume, f.read(VOLUME_SIZE))
    proc = subprocess.run(["fsck.fat", "-n", volume], capture_output=True, timeout=TIMEOUT)
    return proc.returncode, proc.stdout + proc.stderr


def drive_tree(workdir):
    """Every path on the drive, as mtools lists it."""
    out = mtools(workdir, "mdir", "-/", "-b", "::/").decode()
    return sorted(line.strip().rstrip("/")[3:] for line in out.splitlines() if line.strip())


ALL_BYTES = bytes(range(256)) * 20 + b"tail"  # several clusters, every byte value


def round_trip(exe, workdir):
    """put (files, a folder with -r, several files into a folder), ls, cat, get (-r), mkdir, rm (-r)."""
    fresh_image(exe, workdir)
    write(os.path.join(workdir, "hello.txt"), "hello drive\n")
    write(os.path.join(workdir, "proj", "lib", "helper.py"), "X = 5\n")
    write(os.path.join(workdir, "proj", "lib", "pkg", "__init__.py"), "")
    write(os.path.join(workdir, "proj", "lib", "pkg", "data.bin"), ALL_BYTES)
    write(os.path.join(workdir, "a.py"), "print('a')\n")
    write(os.path.join(workdir, "b.py"), "print('b')\n")
    drive(exe, workdir, "put", "hello.txt")
    drive(exe, workdir, "put", "-r", "proj/lib/", "/")  # merges into the starter lib/
    drive(exe, workdir, "mkdir", "/data", "data/sub")
    drive(exe, workdir, "put", "a.py", "b.py", "/data/sub")
    drive(exe, workdir, "put", "hello.txt", "/data/renamed.txt")
    drive(exe, workdir, "put", "-r", "proj/lib/pkg/.", "/data")  # "." is the folder's contents, as with cp

    assert drive(exe, workdir, "ls", "/lib/pkg").stdout == (
        b"         0  __init__.py\n      5124  data.bin\n"), "listing with sizes, sorted"
    listing = drive(exe, workdir, "ls").stdout.decode()
    for line in ("        12  hello.txt", "     <dir>  data/", "     <dir>  lib/", "        13  code.py"):
        assert line + "\n" in listing, (line, listing)
    assert drive(exe, workdir, "cat", "/hello.txt", "data/sub/a.py").stdout == b"hello drive\nprint('a')\n"

    drive(exe, workdir, "get", "/lib/pkg/data.bin", "copy.bin")
    assert read(os.path.join(workdir, "copy.bin")) == ALL_BYTES
    os.mkdir(os.path.join(workdir, "into"))
    drive(exe, workdir, "get", "/hello.txt", "into")
    assert read(os.path.join(workdir, "into", "hello.txt")) == b"hello drive\n"
    drive(exe, workdir, "get", "-r", "/lib", "libcopy")
    assert read(os.path.join(workdir, "libcopy", "pkg", "data.bin")) == ALL_BYTES
    assert read(os.path.join(workdir, "libcopy", "helper.py")) == b"X = 5\n"

    # mtools reads back what the tool wrote, and fsck.fat finds the volume clean.
    assert mtools(workdir, "mtype", "::/lib/pkg/data.bin") == ALL_BYTES
    assert mtools(workdir, "mtype", "::/data/renamed.txt") == b"hello drive\n"
    tree = drive_tree(workdir)
    for path in ("hello.txt", "lib/helper.py", "lib/pkg/__init__.py", "lib/pkg/data.bin", "data/sub/a.py",
                 "data/sub/b.py", "data/data.bin", "code.py", "settings.toml"):
        assert path in tree, (path, tree)
    status, report = fsck_fat(workdir)
    assert status == 0, report

    drive(exe, workdir, "rm", "/hello.txt")
    proc = drive(exe, workdir, "rm", "/data", status=1)
    assert b"the folder is not empty (use -r)" in proc.stderr, proc.stderr
    drive(exe, workdir, "rm", "-r", "/data", "/lib/pkg")
    tree = drive_tree(workdir)
    assert not any(p.startswith(("hello.txt", "data", "lib/pkg")) for p in tree), tree
    assert "lib/helper.py" in tree and "code.py" in tree, tree
    status, report = fsck_fat(workdir)
    assert status == 0, report
    assert drive(exe, workdir, "fsck").stdout == b"the drive is clean\n"
    assert b"label KORVY, FAT" in drive(exe, workdir, "df").stdout


# Paths that fail: status 1, the path and why on stderr, nothing left behind on the drive.
PATH_ERRORS = [
    (["cat", "/missing.py"], "/missing.py: no such file on the drive"),
    (["ls", "/nowhere/x"], "/nowhere/x: no such folder on the drive"),
    (["cat", "/lib"], "lib: is a folder"),
    (["get", "/lib", "out"], "/lib: is a folder (use -r)"),
    (["put", "folder"], "folder: is a folder (use -r)"),
    (["put", "nothing.txt"], "nothing.txt: No such file or directory"),
    (["put", "a:b"], "/a:b: not a name the drive can hold"),
    (["put", "big.bin"], "/big.bin: the drive is full"),
    (["put", "x.txt", "y.txt", "/code.py"], "/code.py: no such folder on the drive"),
    (["mkdir", "/lib"], "/lib: already exists on the drive"),
    (["rm", "/"], "/: the root folder cannot be removed"),
    (["rm", "/missing.py"], "/missing.py: no such file on the drive"),
]


def path_errors(exe, workdir):
    fresh_image(exe, workdir)
    os.mkdir(os.path.join(workdir, "folder"))
    write(os.path.join(workdir, "a:b"), "colon\n")
    write(os.path.join(workdir, "x.txt"), "x\n")
    write(os.path.join(workdir, "y.txt"), "y\n")
    write(os.path.join(workdir, "big.bin"), os.urandom(VOLUME_SIZE))  # more than the drive holds
    for args, why in PATH_ERRORS:
        proc = drive(exe, workdir, *args, status=1)
        assert proc.stderr.decode().startswith("korvane-sim drive: ") and why in proc.stderr.decode(), (args, proc)
    tree = drive_tree(workdir)
    assert not any(name in tree for name in ("big.bin", "a:b", "a_b", "x.txt")), tree
    status, report = fsck_fat(workdir)
    assert status == 0, report
    assert drive(exe, workdir, "fsck").stdout == b"the drive is clean\n"


def fat16_layout(image):
    """(first FAT's offset, FAT size, FAT count, root directory's offset, cluster count) of a FAT16 volume."""
    boot = image[VOLUME_OFFSET:VOLUME_OFFSET + 512]
    sector = int.from_bytes(boot[11:13], "little")
    reserved, n_fats = int.from_bytes(boot[14:16], "little"), boot[16]
    fat_sectors = int.from_bytes(boot[22:24], "little")
    fat = VOLUME_OFFSET + reserved * sector
    return fat, fat_sectors * sector, n_fats, fat + n_fats * fat_sectors * sector


def first_cluster(image, root, short_name):
    for at in range(root, root + 512 * 32, 32):
        if image[at:at + 11] == short_name:
            return int.from_bytes(image[at + 26:at + 28], "little")
    raise AssertionError(short_name)


def fsck_finds_faults(exe, workdir):
    """A cross-linked chain, a size that does not fit it and a lost cluster: the drive's fsck names them,
    as fsck.fat does, and exits 1."""
    fresh_image(exe, workdir)
    write(os.path.join(workdir, "f1.txt"), "one\n")
    write(os.path.join(workdir, "f2.txt"), "two\n")
    drive(exe, workdir, "put", "f1.txt", "f2.txt", "/")
    image = bytearray(read(os.path.join(workdir, "flash.img")))
    fat, fat_bytes, n_fats, root = fat16_layout(image)
    assert image[VOLUME_OFFSET + 54:VOLUME_OFFSET + 59] == b"FAT16", "the layout below is FAT16's"
    c1, c2 = first_cluster(image, root, b"F1      TXT"), first_cluster(image, root, b"F2      TXT")
    lost = 4000
    for copy in range(n_fats):
        base = fat + copy * fat_bytes
        image[base + 2 * c1:base + 2 * c1 + 2] = c2.to_bytes(2, "little")  # f1 runs on into f2's cluster
        image[base + 2 * lost:base + 2 * lost + 2] = b"\xff\xff"
    write(os.path.join(workdir, "flash.img"), bytes(image))
    out = drive(exe, workdir, "fsck", status=1).stdout.decode()
    assert "/f1.txt: its size needs 1 clusters but its chain holds 2" in out, out
    assert "/f2.txt: its cluster chain loops or shares a cluster with another file" in out, out
    assert "/: 1 clusters are in use but belong to no file" in out, out
    assert out.endswith("3 faults found\n"), out
    status, report = fsck_fat(workdir)
    assert status != 0, report


CHECKS = {f.__name__: f for f in (round_trip, path_errors, fsck_finds_faults)}

if __name__ == "__main__":
    exe, check = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory() as workdir:
        CHECKS[check](exe, workdir)
    print("ok")
