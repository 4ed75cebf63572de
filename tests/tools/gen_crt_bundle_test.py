#!/usr/bin/env python3
"""The certificate bundle's generator: entries of subject name and public key cut from PEM or DER
certificates (with or without the version field, long-form lengths), sorted by name bytes with a prefix
first, duplicates dropped, too many authorities or a file that is no certificate refused."""
import base64
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "gen_crt_bundle.py")


def der(tag, content):
    n = len(content)
    if n < 0x80:
        head = bytes([tag, n])
    else:
        size = n.to_bytes((n.bit_length() + 7) // 8, "big")
        head = bytes([tag, 0x80 | len(size)]) + size
    return head + content


def seq(*parts):
    return der(0x30, b"".join(parts))


def name(text):
    return seq(der(0x31, seq(der(0x06, b"\x55\x04\x03"), der(0x0C, text.encode()))))


def certificate(subject, key, versioned=True):
    alg = seq(der(0x06, b"\x2a\x86\x48\xce\x3d\x04\x03\x02"))
    spki = seq(alg, der(0x03, b"\x00" + key))
    tbs = seq(*([der(0xA0, der(0x02, b"\x02"))] if versioned else []), der(0x02, b"\x01"), alg, name("Issuer"),
              seq(), subject, spki)
    return seq(tbs, alg, der(0x03, b"\x00sig")), spki


def pem(cert):
    return b"-----BEGIN CERTIFICATE-----\n" + base64.encodebytes(cert) + b"-----END CERTIFICATE-----\n"


def entries(blob):
    count = int.from_bytes(blob[:2], "big")
    out, p = [], 2
    for _ in range(count):
        n, k = int.from_bytes(blob[p:p + 2], "big"), int.from_bytes(blob[p + 2:p + 4], "big")
        out.append((blob[p + 4:p + 4 + n], blob[p + 4 + n:p + 4 + n + k]))
        p += 4 + n + k
    assert p == len(blob), "bytes after the last entry"
    return out


class Generator(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, filename, data):
        path = os.path.join(self.dir, filename)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def run_tool(self, *inputs):
        out = os.path.join(self.dir, "bundle.bin")
        p = subprocess.run([sys.executable, TOOL, "--bin", out, *inputs], capture_output=True, text=True)
        if p.returncode != 0:
            return p
        with open(out, "rb") as f:
            return f.read()

    def test_entries_sorted_deduplicated_from_pem_and_der(self):
        long_key = bytes(range(256)) * 2  # lengths in long form
        b, b_key = certificate(name("Bb"), b"k1")
        a_long, a_long_key = certificate(name("Aa-longer"), long_key, versioned=False)
        a, a_key = certificate(name("Aa"), b"k2")
        folder = os.path.join(self.dir, "roots")
        os.mkdir(folder)
        self.write("roots/two.pem", pem(b) + b"text between blocks\n" + pem(a_long))
        self.write("roots/ignored.txt", b"not read")
        der_file = self.write("a.der", a)
        blob = self.run_tool(folder, der_file, self.write("again.crt", pem(b)))
        # DER names compare by their length byte first, so "Aa" sorts before "Aa-longer".
        self.assertEqual(entries(blob), sorted([(name("Aa"), a_key), (name("Aa-longer"), a_long_key),
                                                (name("Bb"), b_key)]))
        self.assertEqual(entries(blob)[0][0], name("Aa"))

    def test_refusals(self):
        too_many = b"".join(pem(certificate(name("CA %d" % i), b"k")[0]) for i in range(201))
        p = self.run_tool(self.write("many.pem", too_many))
        self.assertNotEqual(p.returncode, 0)
        self.assertIn("at most 200", p.stderr)
        p = self.run_tool(self.write("junk.pem", b"\x30\x05\x02\x01"))
        self.assertNotEqual(p.returncode, 0)
        self.assertIn("junk.pem", p.stderr)


if __name__ == "__main__":
    unittest.main()
