#!/usr/bin/env python3
"""The layer check: an include of a header from a layer above, beside or outside the firmware fails the
build; includes downward (also through a layer in between) and within a layer pass. The last cases run on
the build's own layer map: a core file including a supervisor header is refused, and the layer table of
docs/architecture.md names exactly the build's layers.

usage: check_layers_test.py LAYER_MAP   (the build's layers.txt)"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check_layers.py")
REAL_MAP = None

MAP = """layer low uses
layer mid uses low
layer high uses mid
layer side uses low
file low low/a.h
file mid mid/b.h
file mid mid/sub/c.h
file high high/d.cpp
file side side/e.h
generated low genhdr/g.h
"""


class LayerCheck(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)

    def check(self, files, layer_map=MAP):
        for path, text in files.items():
            self.write(path, text)
        self.write("layers.txt", layer_map)
        return subprocess.run([sys.executable, TOOL, self.root, os.path.join(self.root, "layers.txt")],
                              capture_output=True, text=True)

    def test_downward_and_own_layer_includes_pass(self):
        result = self.check({
            "low/a.h": '#include "genhdr/g.h"\n#include <stdio.h>\n',
            "mid/b.h": '#include "low/a.h"\n#include "mid/sub/c.h"\n',
            "mid/sub/c.h": '#include "../b.h"\n',  # beside the file
            "high/d.cpp": '#include "low/a.h"\n#include "mid/b.h"\n',  # two layers down, through mid
        })
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_refused_includes_are_each_named(self):
        cases = [
            ("low/a.h", '#include "mid/b.h"\n', "low/a.h:1: low includes \"mid/b.h\" of mid"),  # upward
            ("mid/b.h", '// x\n#include "side/e.h"\n', "mid/b.h:2: mid includes \"side/e.h\" of side"),  # beside
            ("low/a.h", '#include "tests/helper.h"\n', "not part of any layer"),  # outside the layers
        ]
        for path, text, message in cases:
            with self.subTest(path=path, text=text):
                self.tmp.cleanup()
                self.tmp = tempfile.TemporaryDirectory()
                self.root = self.tmp.name
                result = self.check({path: text})
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)

    def test_the_core_including_a_supervisor_header_fails_the_build(self):
        if not REAL_MAP:
            self.skipTest("needs the build's layer map")
        with open(REAL_MAP) as f:
            layer_map = f.read()
        self.assertIn("file kv_supervisor supervisor/shared/safe_mode.h", layer_map)
        layer_map += "file kv_core py/upward.cpp\n"
        result = self.check({"py/upward.cpp": '#include "py/obj.h"\n#include "supervisor/shared/safe_mode.h"\n'},
                            layer_map)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn('py/upward.cpp:2: kv_core includes "supervisor/shared/safe_mode.h" of kv_supervisor',
                      result.stderr)
        self.assertNotIn("py/obj.h", result.stderr)


class LayerTable(unittest.TestCase):
    """docs/architecture.md's layer table names exactly the build's layers."""

    def test_the_documented_table_matches_the_build(self):
        if not REAL_MAP:
            self.skipTest("needs the build's layer map")
        with open(REAL_MAP) as f:
            built = {line.split()[1] for line in f if line.startswith("layer ")}
        doc = os.path.join(os.path.dirname(TOOL), "..", "docs", "architecture.md")
        with open(doc) as f:
            text = f.read()
        table = text[text.index("## Layers"):text.index("A lower layer reaches")]
        documented = set(re.findall(r"^\| `(kv_[a-z_<>]+)` \|", table, re.M))
        faces = {name for name in built if name.startswith("kv_face_")}
        self.assertEqual(documented, (built - faces) | ({"kv_face_<name>"} if faces else set()))


if __name__ == "__main__":
    if len(sys.argv) > 1:
        REAL_MAP = sys.argv.pop(1)
    unittest.main()
