import storage

storage.remount("/", readonly=False)
print("boot.py made the drive writable for Python")
