#!/usr/bin/env python3
"""The message encoder: literal parsing, the records it generates, its build errors, and that an
unchanged set of messages leaves the generated files alone."""
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import maketranslationdata as mt  # noqa: E402

QSTRS = [None, "", "__dir__", "RuntimeError", "ValueError", "object", "attribute", "argument", "length"]


class Encoder(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.qstr_list = os.path.join(self.dir, "qstrlist.json")
        with open(self.qstr_list, "w") as f:
            json.dump(QSTRS, f)

    def tearDown(self):
        self.tmp.cleanup()

    def source(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def run_tool(self, *sources):
        old = sys.argv
        sys.argv = ["maketranslationdata.py", self.qstr_list, self.dir] + list(sources)
        try:
            mt.main()
        finally:
            sys.argv = old

    def test_literals_concatenation_and_escapes(self):
        src = self.source("a.cpp", r'''
            #define QN_ERROR_TEXT(s) QN_COMPRESSED_ROM_TEXT(s)
            f(QN_ERROR_TEXT("one " "two"));
            g(QN_COMPRESSED_ROM_TEXT(
                "line\r\n"
                "tab\t\"q\" \\ \x41\101\0101"));
            h(QN_ERROR_TEXT(variable));
            k(QN_ERROR_TEXT("caf\u00e9"));
        ''')
        found = mt.scan([src])
        self.assertEqual(set(found), {b"", b"one two", b'line\r\ntab\t"q" \\ AA\x081',
                                      "café".encode()})
        self.assertTrue(found[b"one two"].endswith("a.cpp:3"))

    def test_records_expand_with_words_and_escapes(self):
        texts = [t.encode() for t in
                 ["%q() takes %d positional arguments but %d were given", "RuntimeError: %q length must be %d",
                  "object has no attribute '%q'", "'%q' object is not iterable", "'%q' object is not callable",
                  "argument length mismatch", "caf\u00e9 %q", "RuntimeError", "", "%S", "\u00ff"]]
        texts.sort()
        for max_words in (0, 20):
            words, flat, records = mt.encode(texts, QSTRS, max_words)
            lengths, values_offset, values = flat[:3]
            self.assertIn(mt.QSTR_ESCAPE, values)
            self.assertEqual(len(words) > 0, max_words > 0)
            for t, rec in zip(texts, records):
                self.assertEqual(rec[0], len(t))
                self.assertEqual(mt.expand(rec, flat, QSTRS), t)
        # Without words the leading name is an escape; what follows decodes in the class of its last byte.
        words, flat, records = mt.encode(texts, QSTRS, 0)
        lengths, values_offset, values = flat[:3]
        rec = records[texts.index(b"RuntimeError: %q length must be %d")]
        self.assertEqual(mt.expand(rec, flat, QSTRS), b"RuntimeError: %q length must be %d")
        t = mt.CLASS_MAP[0]
        first = values[values_offset[t]:values_offset[t + 1]]
        counts = lengths[t * mt.MAX_CODE_LEN:(t + 1) * mt.MAX_CODE_LEN]
        code_len = next(i + 1 for i in range(mt.MAX_CODE_LEN) if sum(counts[:i + 1]) > first.index(1))
        bits = int.from_bytes(rec[1:], "big") >> (8 * (len(rec) - 1) - code_len - mt.QSTR_BITS)
        self.assertEqual(bits & ((1 << mt.QSTR_BITS) - 1), QSTRS.index("RuntimeError"))

    def test_too_long_message_fails_with_its_place(self):
        src = self.source("c.cpp", 'x();\nQN_ERROR_TEXT("%s");\n' % ("a" * 256))
        with self.assertRaises(SystemExit) as cm:
            self.run_tool(src)
        self.assertIn("c.cpp:2", str(cm.exception))
        self.assertIn("255", str(cm.exception))
        self.source("d.cpp", 'QN_ERROR_TEXT("%s");\n' % ("a" * 255))
        self.run_tool(os.path.join(self.dir, "d.cpp"))  # the limit itself is fine

    def test_unstorable_character_fails(self):
        src = self.source("e.cpp", 'QN_ERROR_TEXT("arrow \u2192");\n')
        with self.assertRaises(SystemExit) as cm:
            self.run_tool(src)
        self.assertIn("U+2192", str(cm.exception))

    def test_unchanged_messages_leave_outputs_alone(self):
        src = self.source("f.cpp", 'QN_ERROR_TEXT("first message");\n')
        self.run_tool(src)
        outputs = [os.path.join(self.dir, n) for n in ("compressed_texts.h", "compressed_records.cpp",
                                                       "compressed_tables.h")]
        before = [os.stat(p).st_mtime_ns for p in outputs]
        self.source("f.cpp", '// an edit that adds no message\nQN_ERROR_TEXT("first message");\n')
        self.run_tool(src)
        self.assertEqual([os.stat(p).st_mtime_ns for p in outputs], before)
        self.source("f.cpp", 'QN_ERROR_TEXT("first message");\nQN_ERROR_TEXT("second");\n')
        self.run_tool(src)
        with open(outputs[0]) as f:
            self.assertIn('"second"', f.read())


if __name__ == "__main__":
    unittest.main()
