# storage.erase_filesystem: extended=True is refused; otherwise the drive is made anew and the board
# resets, so the fresh drive's own code.py runs ("Hello World!"). erase.then.py looks at the new drive.
import os
import storage

for extended in (True, 1):
    try:
        storage.erase_filesystem(extended=extended)
    except NotImplementedError as e:
        print("NotImplementedError", e.args)
try:
    storage.erase_filesystem(True)
except TypeError as e:
    print("TypeError", e.args)
print(sorted(os.listdir("/")), os.listdir("/lib"))
storage.remount("/", readonly=False)
storage.getmount("/").label = "MINE"
print("erasing")
storage.erase_filesystem(extended=False)
print("still running after erase_filesystem")
