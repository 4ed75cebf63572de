# What a program writes reaches the flash and is still there at the next boot (persist.then.py), with
# boot.py (from the folder persist/) making the drive writable; its output goes to boot_out.txt.
import os
import storage

print(storage.getmount("/").readonly)
with open("/notes.txt", "w") as f:
    f.write("first line\n")
with open("/notes.txt", "a") as f:
    f.write("appended\n")
os.mkdir("/data")
with open("/data/table.bin", "wb") as f:
    for i in range(64):  # 16 KiB: several flash pages
        f.write(bytes([i]) * 256)
with open("/data/gone.txt", "w") as f:
    f.write("removed before the reboot")
os.remove("/data/gone.txt")
os.rename("/notes.txt", "/data/notes.txt")
left_open = open("/data/left_open.txt", "w")
left_open.write("the end of the run closes it")
print(sorted(os.listdir("/data")))
