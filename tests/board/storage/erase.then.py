# The drive erase.py erased: only the starter files (this script is the code.py now), label KORVY.
import os
import storage

print(sorted(os.listdir("/")), os.listdir("/lib"), os.listdir("/sd"), os.listdir("/.fseventsd"))
print(os.stat("/settings.toml")[6], repr(open("/sd/placeholder.txt").read()))
print(storage.getmount("/").label)
