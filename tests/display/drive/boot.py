import storage
storage.remount("/", readonly=False)
