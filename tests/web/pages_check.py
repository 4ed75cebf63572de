#!/usr/bin/env python3
"""The web pages as the firmware stores them: each entry of the generated table inflates to its source,
the pages load nothing from outside the board, and every local link names something the board serves.

usage: pages_check.py GENERATED_CPP STATIC_DIR"""
import gzip
import os
import re
import sys

# What the server answers without a page of its own (API and file paths) besides the stored pages.
SERVED_PREFIXES = ("/fs/", "/kv/", "/edit/", "/code/")
PAGE_PATHS = {"/": "welcome.html", "/welcome.js": "welcome.js", "/directory.js": "directory.js",
              "/edit.js": "edit.js", "/serial.js": "serial.js", "/style.css": "style.css",
              "/favicon.ico": "favicon.ico"}


def stored_pages(generated):
    text = open(generated).read()
    arrays = {m.group(1): bytes(int(b) for b in m.group(2).split(","))
              for m in re.finditer(r"static const uint8_t (page_\d+)\[\d+\] = \{([^}]*)\};", text)}
    table = re.findall(r'\{"([^"]+)", "([^"]+)", (page_\d+), (\d+)\}', text)
    return {name: (ctype, arrays[var], int(length)) for name, ctype, var, length in table}


def main():
    generated, static_dir = sys.argv[1], sys.argv[2]
    pages = stored_pages(generated)
    failures = []
    sources = sorted(os.listdir(static_dir))
    for name in sources:
        if name not in pages:
            failures.append(f"{name} is not in the firmware's table")
    for name, (ctype, data, length) in pages.items():
        if len(data) != length:
            failures.append(f"{name}: stored length {length} but {len(data)} bytes")
        raw = gzip.decompress(data)
        if name == "favicon.ico":
            if raw[:4] != b"\0\0\1\0":
                failures.append("favicon.ico is not an icon file")
            continue
        if raw != open(os.path.join(static_dir, name), "rb").read():
            failures.append(f"{name}: stored bytes differ from the source")
        text = raw.decode("utf-8")
        for m in re.finditer(r'(?:src|href)\s*=\s*"([^"]*)"|url\(([^)]*)\)|fetch\("([^"]*)"', text):
            ref = next(g for g in m.groups() if g is not None)
            if re.match(r"^[a-z]+:|^//", ref):
                failures.append(f"{name} loads {ref} from outside the board")
            elif ref.startswith("/") and ref.split("#")[0] not in PAGE_PATHS and \
                    not ref.startswith(SERVED_PREFIXES):
                failures.append(f"{name} links {ref}, which the board does not serve")
            elif ref.startswith("#") or ref == "":
                continue
    for path, name in PAGE_PATHS.items():
        if name not in pages:
            failures.append(f"{path} has no stored page {name}")
    for f in failures:
        print("FAIL:", f)
    print(f"{len(pages)} pages, {sum(len(d) for _, d, _ in pages.values())} bytes stored")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
