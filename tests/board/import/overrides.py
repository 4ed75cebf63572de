# Built-in modules a file may replace and those it may not: json.py and math.py are both on the drive (the
# folder overrides/), only json.py is imported; without the file the built-in json comes back.
import os
import sys
import json
import math

print(getattr(json, "SOURCE", "built-in"), json.dumps([1]))
print(getattr(math, "SOURCE", "built-in"), math.sqrt(16.0))

# Forget the file module and take the file off the search path: the built-in json is found again.
del sys.modules["json"]
def holds_json_py(folder):
    try:
        os.stat((folder or ".") + "/json.py")
        return True
    except OSError:
        return False


sys.path = [p for p in sys.path if not holds_json_py(p)]
import json

print(getattr(json, "SOURCE", "built-in"), json.dumps([1]))
