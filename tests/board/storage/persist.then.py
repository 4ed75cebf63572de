# The second boot of persist.py's image.
import os

print(sorted(os.listdir("/data")))
print(open("/data/notes.txt").read(), end="")
with open("/data/table.bin", "rb") as f:
    data = f.read()
print(len(data), data == b"".join(bytes([i]) * 256 for i in range(64)))
print(open("/data/left_open.txt").read())
print(open("/boot_out.txt").read().splitlines()[-2:])
