#!/usr/bin/python3
"""Copying a 1 MiB file onto the board's drive and reading it back, through the --drive folder (FUSE,
SCSI over the USB port), beside the same copy with mtools straight onto the image file.

Usage: copy_bench.py [KORVANE_SIM] [--repeat N]

KORVANE_SIM defaults to build/korvane-sim. Each round boots a fresh image with its drive mounted, copies
the file in with cp (the host's synchronise included), reads it back (FUSE keeps no page cache across
opens, so the bytes come over USB again) and quits; the flash erases are the board's own count (its log
line at quit) less those of a round that mounts and quits without copying. mtools' figure is wall time of
mcopy and mtype on a copy of the same fresh image; for it the erases are the 4 KiB pages the copy changed
that were not erased before, the least a flash would have to erase (an erased page is programmed as it is). Prints the median of N rounds (default 3).
"""
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

VOLUME_OFFSET = 0x181000
SIZE = 1 << 20
PAGE = 4096


def fresh_image(exe, path):
    if os.path.exists(path):
        os.remove(path)
    subprocess.run([exe, "run", "--image", path], input=b"", capture_output=True, check=True)


def erases(log):
    with open(log) as f:
        found = re.findall(r"Flash: (\d+) pages erased", f.read())
    return int(found[-1])


def board_round(exe, workdir, data_path, copy):
    image, log, mount = (os.path.join(workdir, n) for n in ("flash.img", "log.txt", "KORVY"))
    shutil.rmtree(mount, ignore_errors=True)
    os.mkdir(mount)
    fresh_image(exe, image)
    sim = subprocess.Popen([exe, "--image", image, "--log", log, "--drive", mount], stdin=subprocess.PIPE,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not (os.path.ismount(mount) and "code.py" in os.listdir(mount)):
        time.sleep(0.05)
    write_s = read_s = 0.0
    if copy:
        start = time.monotonic()
        shutil.copyfile(data_path, os.path.join(mount, "data.bin"))
        write_s = time.monotonic() - start
        start = time.monotonic()
        with open(os.path.join(mount, "data.bin"), "rb") as f:
            back = f.read()
        read_s = time.monotonic() - start
        with open(data_path, "rb") as f:
            assert back == f.read(), "the file came back different"
    sim.stdin.close()
    sim.wait(60)
    while os.path.ismount(mount):
        time.sleep(0.05)
    return write_s, read_s, erases(log)


def mtools_round(exe, workdir, data_path):
    image = os.path.join(workdir, "mtools.img")
    fresh_image(exe, image)
    with open(image, "rb") as f:
        before = f.read()
    target = f"{image}@@{VOLUME_OFFSET:#x}"
    start = time.monotonic()
    subprocess.run(["mcopy", "-o", "-i", target, data_path, "::/data.bin"], check=True)
    write_s = time.monotonic() - start
    start = time.monotonic()
    back = subprocess.run(["mtype", "-i", target, "::/data.bin"], check=True, capture_output=True).stdout
    read_s = time.monotonic() - start
    assert len(back) == SIZE
    with open(image, "rb") as f:
        after = f.read()
    erased = b"\xff" * PAGE
    pages = sum(before[i:i + PAGE] != after[i:i + PAGE] and before[i:i + PAGE] != erased
                for i in range(0, len(after), PAGE))
    return write_s, read_s, pages


def main():
    args = sys.argv[1:]
    repeat = 3
    if "--repeat" in args:
        i = args.index("--repeat")
        repeat = int(args[i + 1])
        del args[i:i + 2]
    exe = os.path.abspath(args[0] if args else "build/korvane-sim")
    workdir = tempfile.mkdtemp(prefix="copy_bench_")
    try:
        data_path = os.path.join(workdir, "data.bin")
        with open(data_path, "wb") as f:
            f.write(random.Random(1).randbytes(SIZE))
        baseline = board_round(exe, workdir, data_path, copy=False)[2]
        usb = [board_round(exe, workdir, data_path, copy=True) for _ in range(repeat)]
        mt = [mtools_round(exe, workdir, data_path) for _ in range(repeat)]
        mib = SIZE / (1 << 20)
        for name, rounds, extra in (("USB (--drive)", usb, baseline), ("mtools on the image", mt, 0)):
            w = statistics.median(r[0] for r in rounds)
            r = statistics.median(r[1] for r in rounds)
            e = statistics.median(r[2] for r in rounds) - extra
            print(f"{name:20s} write {SIZE / w / 1e6:7.2f} MB/s  read {SIZE / r / 1e6:7.2f} MB/s  "
                  f"flash erases per MiB {e / mib:6.0f}")
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
