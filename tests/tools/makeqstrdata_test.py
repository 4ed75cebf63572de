#!/usr/bin/env python3
"""The interned-string generator: names found in sources and in qstrdefs.txt, numbering after the
static pool in byte order, and outputs left alone when the set of names is unchanged."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "makeqstrdata.py")


class Generator(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        d = self.tmp.name
        self.out = [os.path.join(d, n) for n in ("q.h", "q.cpp", "q.json")]
        self.defs = os.path.join(d, "qstrdefs.txt")
        self.src = os.path.join(d, "a.cpp")
        with open(self.defs, "w") as f:
            f.write("# comment\n<thing>\n")

    def tearDown(self):
        self.tmp.cleanup()

    def run_tool(self, source_text):
        with open(self.src, "w") as f:
            f.write(source_text)
        subprocess.run([sys.executable, TOOL] + self.out + [self.defs, self.src], check=True)
        with open(self.out[2]) as f:
            return json.load(f)

    def test_numbering_and_unchanged_outputs(self):
        names = self.run_tool("QN_QSTR_zeta QN_QSTR_Alpha QN_QSTR___init__ QN_QSTR_number_of QN_QSTR__lt_thing_gt_")
        self.assertEqual(names[0], None)
        self.assertEqual(names[17], "__init__")
        self.assertEqual(len(names), 217 + 3)
        self.assertEqual(names[217:], ["<thing>", "Alpha", "zeta"])  # byte order: '<' < 'A' < 'z'
        with open(self.out[0]) as f:
            header = f.read()
        self.assertIn("QN_QSTR__lt_thing_gt_ = 217,", header)
        self.assertIn("QN_QSTRnumber_of = 220,", header)
        before = [os.stat(p).st_mtime_ns for p in self.out]
        self.run_tool("// edited\nQN_QSTR_zeta QN_QSTR_Alpha")
        self.assertEqual([os.stat(p).st_mtime_ns for p in self.out], before)
        self.assertIn("beta", self.run_tool("QN_QSTR_zeta QN_QSTR_Alpha QN_QSTR_beta"))


if __name__ == "__main__":
    unittest.main()
