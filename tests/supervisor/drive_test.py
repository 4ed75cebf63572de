#!/usr/bin/python3
# End-to-end drive safety on the simulated board: copies from the computer's folder that fail keep both
# sides whole, a damaged volume is left alone in safe mode, and resets pressed while a program rewrites
# files leave every other file byte-identical and the volume clean for fsck.fat.
# Usage: drive_test.py PATH-TO-korvane-sim CHECK (one of the names in CHECKS below).
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

from supervisor_pty_test import (NO_WINDOW, PRESS_ANY_KEY, TIMEOUT, VOLUME_OFFSET, boot, host_copy, make_image,
                                 mtools_image, stop)

VOLUME_BLOCKS = 5096  # the partition's data blocks: the last two flash pages are the scratch and journal pages


def mtools(*args):
    return subprocess.run(list(args), capture_output=True, env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))


def drive_file(image, name):
    """The file's bytes on the image's volume, or None when it is not there."""
    p = mtools("mtype", "-i", mtools_image(image), "::/" + name)
    return p.stdout if p.returncode == 0 else None


def drive_names(image, folder="/"):
    p = mtools("mdir", "-b", "-a", "-i", mtools_image(image), "::" + folder)
    return sorted(line.rstrip("/").rsplit("/", 1)[-1] for line in p.stdout.decode().split("\n") if line)


def wait_until(condition, what):
    deadline = time.monotonic() + TIMEOUT
    while not condition():
        assert time.monotonic() < deadline, what() if callable(what) else what
        time.sleep(0.02)


def refused(name, why):
    return f"Could not copy {name} from the computer: {why}.\r\n"


def host_copy_failures(exe, workdir):
    """What the drive cannot take stays in the computer's folder, reported once on the console; the drive
    keeps what it had; folders arrive whole; the idle board does not keep trying."""
    code = "print('hello')\n"
    image = make_image(exe, workdir, {"settings.toml": NO_WINDOW, "code.py": code})
    host_dir = os.path.join(workdir, "host")
    os.mkdir(host_dir)
    sim = boot(exe, image, ["--host-dir", host_dir])
    try:
        sim.expect_exact(PRESS_ANY_KEY)
        sim.send("x")
        sim.expect_exact(">>> ")
        bad = {"a:b": "colon", "x*y": "star", "q?.txt": "question", "trail.": "dot", 'say"hi"': "quote"}
        host_copy(host_dir, bad)
        # In the order the folder lists them.
        said = set()
        for _ in bad:
            sim.expect(r"Could not copy ([^\r]*) from the computer: ([^\r]*)\.\r\n")
            said.add((sim.match.group(1), sim.match.group(2)))
        assert said == {(name, "the drive cannot hold that name") for name in bad}, said
        os.mkfifo(os.path.join(host_dir, "pipe"))
        sim.expect_exact(refused("pipe", "it is neither a file nor a folder"))
        # Too big for the drive, under the name of a file the drive has: the drive keeps its own.
        big = os.path.join(host_dir, ".code.py")
        with open(big, "wb") as f:
            f.write(b"#" * (3 * 1024 * 1024))
        os.rename(big, os.path.join(host_dir, "code.py"))
        sim.expect_exact(refused("code.py", "the drive is full"))
        # Folders, nested, and a name FAT holds in full.
        os.makedirs(os.path.join(host_dir, "lib", "pkg"))
        os.mkdir(os.path.join(host_dir, "empty"))
        host_copy(os.path.join(host_dir, "lib"), {"helper.py": "H = 1\n"})
        host_copy(os.path.join(host_dir, "lib", "pkg"), {"__init__.py": "", "mod.py": "M = 2\n"})
        host_copy(host_dir, {"\U0001F642 smile.txt": "smile"})
        expected_left = sorted(list(bad) + ["pipe", "code.py"])
        wait_until(lambda: sorted(os.listdir(host_dir)) == expected_left,
                   lambda: f"the good ones taken: {os.listdir(host_dir)} {sim.before!r}")
        sim.send("import os\r")
        sim.send("sorted(os.listdir('/lib')), os.listdir('/lib/pkg'), os.listdir('/empty')\r")
        sim.expect_exact("(['helper.py', 'pkg'], ['__init__.py', 'mod.py'], [])\r\n>>> ")
        sim.send("[open(n).read() for n in os.listdir('/') if n.endswith('smile.txt')], '\\U0001F642 smile.txt' in os.listdir()\r")
        sim.expect_exact("(['smile'], True)\r\n>>> ")
        # A later copy finds the refused ones still waiting, and says nothing more about them.
        host_copy(host_dir, {"late.txt": "late"})
        wait_until(lambda: "late.txt" not in os.listdir(host_dir), "late.txt taken")
        sim.send("open('/late.txt').read()\r")
        sim.expect_exact("'late'\r\n>>> ")
        assert "Could not copy" not in sim.before, sim.before
    finally:
        stop(sim)
    for name, text in bad.items():
        with open(os.path.join(host_dir, name)) as f:
            assert f.read() == text, name
    assert os.path.getsize(os.path.join(host_dir, "code.py")) == 3 * 1024 * 1024
    assert drive_file(image, "code.py") == code.encode()
    names = drive_names(image)
    assert not any(n in names for n in bad), names
    assert not any("copying" in n for n in names), names


def damaged_volume(exe, workdir):
    """A boot sector with a broken field is not formatted over: safe mode, and the image is unchanged."""
    image = make_image(exe, workdir, {"settings.toml": NO_WINDOW, "code.py": "print('mine')\n"})
    with open(image, "r+b") as f:
        f.seek(VOLUME_OFFSET + 16)
        f.write(b"\x00")  # no FAT
    with open(image, "rb") as f:
        before = f.read()
    sim = boot(exe, image)
    try:
        sim.expect_exact("You are in safe mode because:\r\n")
        sim.expect_exact("KORVY drive could not be found or created.")
        sim.expect_exact(PRESS_ANY_KEY)
    finally:
        stop(sim)
    with open(image, "rb") as f:
        assert f.read() == before, "the damaged image was written"


# Waits for a key, then rewrites the files with a generation mark, synchronising after each: a reset at any
# moment must leave each of them at one generation or the next, nothing else. In place ("r+b", equal
# lengths) or as most programs do, with open(name, "w") and a length that changes with the generation.
RESET_CODE = """import os
with open("gen.txt") as f:
    gen = int(f.read())
input("ready")
while True:
    gen = (gen + 1) % 10
    for name in ("state.txt", "counter.txt", "lib/cfg.txt", "big.txt", "gen.txt"):
        with open(name, MODE) as f:
            f.write(str(gen).encode() * SIZE(name, gen))
        os.sync()
"""
IN_PLACE_CODE = "MODE = 'r+b'\nSIZE = lambda name, gen: 1 if name == 'gen.txt' else 100\n" + RESET_CODE
TRUNCATING_CODE = ("MODE = 'wb'\nSIZES = {'gen.txt': (1, 0), 'state.txt': (40, 90), 'counter.txt': (100, 0),"
                   " 'lib/cfg.txt': (2000, -150), 'big.txt': (300, 700)}\n"
                   "SIZE = lambda name, gen: SIZES[name][0] + SIZES[name][1] * gen\n" + RESET_CODE)
UNTOUCHED = {"settings.toml": NO_WINDOW, "boot.py": "import storage\nstorage.remount('/', False)\n",
             "lib/a.py": "A = 1\n" * 400, "notes.txt": "keep me\n" * 90, "data.bin": "d" * 9000}
REWRITTEN = ("state.txt", "counter.txt", "lib/cfg.txt", "big.txt", "gen.txt")


def generation_size(code, name, gen):
    """The length of generation gen of a rewritten file, as the program computes it."""
    scope = {}
    exec(code.split("import os")[0], scope)
    return scope["SIZE"](name, gen)


def check_volume(image, workdir, code):
    """Files not written are byte-identical; each rewritten one is one whole generation; fsck is clean."""
    vol = os.path.join(workdir, "vol.img")
    with open(image, "rb") as f:
        f.seek(VOLUME_OFFSET)
        data = f.read(VOLUME_BLOCKS * 512)
    with open(vol, "wb") as f:
        f.write(data)
    p = subprocess.run(["fsck.fat", "-n", vol], capture_output=True, text=True)
    assert p.returncode == 0, p.stdout + p.stderr
    for name, text in dict(UNTOUCHED, **{"code.py": code}).items():
        assert drive_file(image, name) == text.encode(), name
    for name in REWRITTEN:
        got = drive_file(image, name)
        assert got is not None and len(set(got)) == 1, (name, got)
        assert len(got) == generation_size(code, name, int(got[:1])), (name, got)


def resets_while_rewriting(exe, workdir, code):
    """The reset button pressed at random (seeded) moments while a program rewrites files with syncs; the
    volume is checked after every reset, once the board is up again and waiting to write."""
    files = dict(UNTOUCHED, **{"code.py": code}, **{name: "0" * generation_size(code, name, 0) for name in REWRITTEN})
    image = make_image(exe, workdir, {n: t for n, t in files.items() if not n.startswith("lib/")})
    src = os.path.join(workdir, "put.tmp")
    for name, text in files.items():
        if name.startswith("lib/"):
            with open(src, "w") as f:
                f.write(text)
            subprocess.run(["mcopy", "-o", "-i", mtools_image(image), src, "::/" + name], check=True)
    check_volume(image, workdir, code)
    rng = random.Random(24)
    resets = int(os.environ.get("KV_DRIVE_RESETS", "100"))
    log = os.path.join(workdir, "board.log")
    sim = boot(exe, image, ["--log", log])
    try:
        for _ in range(resets):
            sim.expect_exact("ready")
            check_volume(image, workdir, code)
            sim.send("\r")
            time.sleep(rng.uniform(0.005, 0.3))
            os.kill(sim.pid, signal.SIGUSR1)
        sim.expect_exact("ready")
        check_volume(image, workdir, code)
    finally:
        stop(sim)
    with open(log, errors="replace") as f:
        replays = f.read().count("finishing the interrupted rewrite")
    print(f"{resets} resets, {replays} of them in the middle of a page rewrite")


def resets_while_writing(exe, workdir):
    resets_while_rewriting(exe, workdir, IN_PLACE_CODE)


def resets_while_truncating(exe, workdir):
    resets_while_rewriting(exe, workdir, TRUNCATING_CODE)


def host_copy_waits(exe, workdir):
    """While the program holds the drive writable, the computer's files wait in its folder, and the console
    says so once."""
    boot_py = "import storage\nstorage.remount('/', readonly=False)\n"
    image = make_image(exe, workdir, {"settings.toml": NO_WINDOW, "boot.py": boot_py})
    host_dir = os.path.join(workdir, "host")
    os.mkdir(host_dir)
    sim = boot(exe, image, ["--host-dir", host_dir])
    try:
        sim.expect_exact(PRESS_ANY_KEY)
        host_copy(host_dir, {"one.txt": "1"})
        sim.expect_exact("Files from the computer wait: the program has the drive writable.\r\n")
        host_copy(host_dir, {"two.txt": "2"})
        time.sleep(1)
        sim.send("x")
        sim.expect_exact(">>> ")
        assert "wait" not in sim.before, sim.before
        assert sorted(os.listdir(host_dir)) == ["one.txt", "two.txt"]
    finally:
        stop(sim)
    assert "one.txt" not in drive_names(image)


CHECKS = {f.__name__: f for f in (host_copy_failures, host_copy_waits, damaged_volume, resets_while_writing,
                                  resets_while_truncating)}

if __name__ == "__main__":
    exe, check = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory() as workdir:
        CHECKS[check](exe, workdir)
    print("ok")
