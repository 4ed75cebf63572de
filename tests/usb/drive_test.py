#!/usr/bin/python3
# korvane-sim --drive DIR end to end, as a user meets the board's drive on a PC: a project copied in with
# cp (code.py, lib/ with modules, a 200 KiB data file), one reload for a saved code.py after the host's
# synchronise, ls, rm, mkdir and save-by-rename, everything on the flash byte-exact afterwards with a clean
# fsck.fat; and the drive read-only while Python holds it writable.
# Usage: drive_test.py PATH-TO-korvane-sim CHECK. Exits 77 (skipped) without /dev/fuse.
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

TIMEOUT = 60
VOLUME_OFFSET = 0x181000
VOLUME_SIZE = 5096 * 512
SKIP = 77


class Board:
    """A board on a fresh image with its drive mounted on a folder; its console output is collected."""

    def __init__(self, exe, boot_py=None):
        self.exe, self.dir = exe, tempfile.mkdtemp(prefix="drive_test_")
        self.image, self.mount = os.path.join(self.dir, "flash.img"), os.path.join(self.dir, "KORVY")
        os.mkdir(self.mount)
        if boot_py is not None:
            subprocess.run([exe, "run", "--image", self.image], input=b"", capture_output=True, timeout=TIMEOUT)
            path = os.path.join(self.dir, "boot.py")
            with open(path, "w") as f:
                f.write(boot_py)
            subprocess.run([exe, "drive", "put", path, "/", "--image", self.image], check=True, capture_output=True)
        self.output, self.lock = b"", threading.Lock()
        self.proc = subprocess.Popen([exe, "--image", self.image, "--log", os.path.join(self.dir, "log.txt"),
                                      "--drive", self.mount], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, cwd=self.dir)
        threading.Thread(target=self._collect, daemon=True).start()
        self.wait_for(lambda: os.path.ismount(self.mount) and "code.py" in os.listdir(self.mount), "the mount")

    def _collect(self):
        for chunk in iter(lambda: self.proc.stdout.read1(4096), b""):
            with self.lock:
                self.output += chunk

    def text(self):
        with self.lock:
            return self.output

    def wait_for(self, ready, what):
        deadline = time.monotonic() + TIMEOUT
        while not ready():
            assert time.monotonic() < deadline and self.proc.poll() is None, (what, self.text()[-2000:])
            time.sleep(0.05)

    def stop(self):
        """Quits the board; its folder is unmounted."""
        self.proc.stdin.close()
        self.proc.wait(TIMEOUT)
        self.wait_for_unmount()

    def wait_for_unmount(self):
        deadline = time.monotonic() + TIMEOUT
        while os.path.ismount(self.mount):
            assert time.monotonic() < deadline, "the folder stayed mounted"
            time.sleep(0.05)

    def close(self):
        if self.proc.poll() is None:
            self.stop()
        if os.path.ismount(self.mount):
            subprocess.run(["fusermount3", "-u", self.mount])
        shutil.rmtree(self.dir, ignore_errors=True)

    def drive_get(self, path):
        return subprocess.run([self.exe, "drive", "cat", path, "--image", self.image], check=True,
                              capture_output=True, timeout=TIMEOUT).stdout

    def fsck(self):
        volume = os.path.join(self.dir, "volume.img")
        with open(self.image, "rb") as f, open(volume, "wb") as out:
            f.seek(VOLUME_OFFSET)
            out.write(f.read(VOLUME_SIZE))
        return subprocess.run(["fsck.fat", "-n", volume], capture_output=True, timeout=TIMEOUT)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def project(exe):
    board = Board(exe)
    try:
        src = os.path.join(board.dir, "project")
        os.makedirs(os.path.join(src, "lib", "pkg"))
        data = random.Random(15).randbytes(200 * 1024)
        files = {
            "lib/mod_a.py": b"VALUE = 42\n",
            "lib/pkg/__init__.py": b"from mod_a import VALUE\nDOUBLE = 2 * VALUE\n",
            "data.bin": data,
        }
        for name, content in files.items():
            write(os.path.join(src, name), content)
        code = (b"import pkg\nn = 0\nwith open('data.bin', 'rb') as f:\n    while b := f.read(4096):\n"
                b"        n += len(b)\nprint('run', pkg.DOUBLE, n)\n")
        write(os.path.join(src, "code.py"), code)
        # The library and the data first; once the board has settled, code.py alone.
        subprocess.run(["cp", "-r", os.path.join(src, "lib"), os.path.join(src, "data.bin"), board.mount + "/"],
                       check=True, timeout=TIMEOUT)
        time.sleep(2)
        before = board.text().count(b"code.py output:")
        subprocess.run(["cp", os.path.join(src, "code.py"), board.mount + "/"], check=True, timeout=TIMEOUT)
        board.wait_for(lambda: b"run 84 204800" in board.text(), "the new code.py's run")
        time.sleep(2)  # room for a second reload, which must not come
        runs = board.text().count(b"code.py output:") - before
        assert runs == 1, (runs, board.text()[-3000:])
        # ls, rm, mkdir and an editor's save by rename, on the folder.
        assert sorted(os.listdir(os.path.join(board.mount, "lib"))) == ["mod_a.py", "pkg"]
        os.remove(os.path.join(board.mount, "settings.toml"))
        os.mkdir(os.path.join(board.mount, "notes"))
        write(os.path.join(board.mount, "notes", ".note.txt.swp"), b"second draft\n")
        write(os.path.join(board.mount, "notes", "note.txt"), b"first draft\n")
        os.rename(os.path.join(board.mount, "notes", ".note.txt.swp"), os.path.join(board.mount, "notes", "note.txt"))
        assert os.listdir(os.path.join(board.mount, "notes")) == ["note.txt"]
        try:
            os.rmdir(os.path.join(board.mount, "lib"))
            raise AssertionError("a folder with files was removed")
        except OSError as e:
            assert e.errno in (39, 66), e  # not empty
        for name, content in list(files.items()) + [("code.py", code)]:
            assert read(os.path.join(board.mount, name)) == content, name
        board.stop()
        # What the board's flash holds, read without USB.
        for name, content in list(files.items()) + [("code.py", code), ("notes/note.txt", b"second draft\n")]:
            assert board.drive_get("/" + name) == content, name
        listing = subprocess.run([exe, "drive", "ls", "/", "--image", board.image], capture_output=True,
                                 text=True).stdout
        assert "settings.toml" not in listing and "notes" in listing, listing
        fsck = board.fsck()
        assert fsck.returncode == 0, fsck.stdout + fsck.stderr
    finally:
        board.close()


def read_only(exe):
    # While Python has remounted the drive writable the computer sees it write-protected: reading works,
    # writing is refused with EROFS and changes nothing.
    board = Board(exe, "import storage\nstorage.remount('/', readonly=False)\n")
    try:
        assert read(os.path.join(board.mount, "code.py")) == b'print("Hello World!")\n'
        for attempt in (lambda: write(os.path.join(board.mount, "new.py"), b"x = 1\n"),
                        lambda: os.remove(os.path.join(board.mount, "code.py")),
                        lambda: os.mkdir(os.path.join(board.mount, "more"))):
            try:
                attempt()
                raise AssertionError("the host wrote a write-protected drive")
            except OSError as e:
                assert e.errno == 30, e  # EROFS
        board.stop()
        assert board.drive_get("/code.py") == b'print("Hello World!")\n'
    finally:
        board.close()


CHECKS = {f.__name__: f for f in (project, read_only)}

if __name__ == "__main__":
    if not os.path.exists("/dev/fuse") or shutil.which("fusermount3") is None:
        print("skipped: no /dev/fuse or fusermount3 on this machine")
        sys.exit(SKIP)
    CHECKS[sys.argv[2]](sys.argv[1])
    print("ok")
