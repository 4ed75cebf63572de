#!/usr/bin/env python3
"""Compresses the firmware's message texts: scans the sources for QN_ERROR_TEXT("...") and
QN_COMPRESSED_ROM_TEXT("...") literals and generates the compressed records and the decoding tables.

Usage: maketranslationdata.py QSTRLIST_JSON OUT_DIR SOURCE...
Writes into OUT_DIR (each file only when its content changes):
  compressed_texts.h     a constexpr table of the texts in sorted order with their handles, for the tests
                         (no firmware source includes it); changes only with the set of texts
  compressed_records.cpp the records: length byte, then the code bit stream, each the member
                         qn_rom_text<text>::record that QN_COMPRESSED_ROM_TEXT(text) names (py/qntext.h)
  compressed_tables.h    the decoding tables, included by the decoder alone
A record is a canonical Huffman code stream; the code table is chosen by the class of the previously
produced byte. Symbols are characters, dictionary words (128 + index) and interned-string escapes (1
followed by an 11-bit number).
"""
import hashlib
import heapq
import json
import os
import re
import sys
from collections import Counter

MAX_TEXT_LEN = 255
MAX_CODE_LEN = 13
QSTR_BITS = 11
WORD_MIN_LEN, WORD_MAX_LEN = 2, 11
MAX_WORDS = 128
QSTR_ESCAPE = 1
# Context classes: start or space, lower, upper, digit, other ASCII, percent, non-ASCII.
CLASS_MAP = [0, 1, 2, 3, 4, 5, 1]
NUM_TABLES = max(CLASS_MAP) + 1

MARKER_RE = re.compile(rb'\bQN_(?:ERROR_TEXT|COMPRESSED_ROM_TEXT)\s*\(\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+)\)')
LITERAL_RE = re.compile(rb'"((?:[^"\\\n]|\\.)*)"')
ESCAPES = {"n": 10, "t": 9, "r": 13, "a": 7, "b": 8, "f": 12, "v": 11, "\\": 92, '"': 34, "'": 39, "?": 63}


class TextError(Exception):
    pass


def decode_literal(body):
    """The bytes of one C string literal's body (between the quotes)."""
    s = body.decode("utf-8")
    out = bytearray()
    i = 0
    while i < len(s):
        ch = s[i]
        if ch != "\\":
            out += ch.encode("utf-8")
            i += 1
            continue
        e = s[i + 1]
        if e in ESCAPES:
            out.append(ESCAPES[e])
            i += 2
        elif e in "01234567":
            j = i + 1
            while j < len(s) and j < i + 4 and s[j] in "01234567":
                j += 1
            out.append(int(s[i + 1:j], 8) & 0xFF)
            i = j
        elif e == "x":
            j = i + 2
            while j < len(s) and s[j] in "0123456789abcdefABCDEF":
                j += 1
            out.append(int(s[i + 2:j], 16) & 0xFF)
            i = j
        elif e in "uU":
            n = 4 if e == "u" else 8
            out += chr(int(s[i + 2:i + 2 + n], 16)).encode("utf-8")
            i += 2 + n
        else:
            raise TextError("unknown escape \\%s" % e)
    return bytes(out)


def scan(paths):
    """Every marked text, as bytes, with the first place it was seen."""
    found = {}
    for path in paths:
        with open(path, "rb") as f:
            src = f.read()
        if b"QN_" not in src:
            continue
        for m in MARKER_RE.finditer(src):
            where = "%s:%d" % (path, src.count(b"\n", 0, m.start()) + 1)
            try:
                text = b"".join(decode_literal(lit) for lit in LITERAL_RE.findall(m.group(1)))
            except (TextError, ValueError, UnicodeDecodeError) as e:
                raise TextError("%s: cannot read the message literal: %s" % (where, e))
            found.setdefault(text, where)
    found.setdefault(b"", "(always present)")
    return found


def char_class(b):
    """Context class of the byte last produced (None before the first)."""
    if b is None or b == 0x20:
        return 0
    if 0x61 <= b <= 0x7A:
        return 1
    if 0x41 <= b <= 0x5A:
        return 2
    if 0x30 <= b <= 0x39:
        return 3
    if b == 0x25:
        return 5
    if b < 0x80:
        return 4
    return 6


def table_at(text, pos):
    """Code table used for the symbol that starts at code-point position pos of text."""
    return CLASS_MAP[char_class(text[pos - 1].encode("utf-8")[-1] if pos else None)]


def choose_words(texts, max_words):
    """Greedy dictionary: repeatedly takes the substrings that save the most estimated bits."""
    words = []
    for _ in range(12):
        if len(words) >= max_words:
            break
        counts = Counter()
        for t in texts:
            for run in split_runs(t, words):
                n = len(run)
                for length in range(WORD_MIN_LEN, min(WORD_MAX_LEN, n) + 1):
                    for i in range(n - length + 1):
                        counts[run[i:i + length]] += 1
        # About 5 bits per character against about 7 for a word symbol, plus the word's bytes.
        scored = sorted(((c * (5 * len(w) - 7) - 8 * len(w), w) for w, c in counts.items()
                         if c > 1 and all(32 <= ord(ch) < 127 or ch in "\r\n\t" for ch in w)), reverse=True)
        picked = []
        for score, w in scored:
            if score <= 0 or len(words) + len(picked) >= max_words or len(picked) >= 12:
                break
            if any(w in p or p in w or overlaps(w, p) for p in picked):
                continue
            picked.append(w)
        if not picked:
            break
        words += picked
    return words


def overlaps(a, b):
    return any(a.endswith(b[:k]) or b.endswith(a[:k]) for k in range(1, min(len(a), len(b))))


def split_runs(text, words):
    """The parts of text left between greedy longest matches of words."""
    if not words:
        return [text]
    runs, start, i = [], 0, 0
    by_len = sorted(words, key=len, reverse=True)
    while i < len(text):
        for w in by_len:
            if text.startswith(w, i):
                if i > start:
                    runs.append(text[start:i])
                i += len(w)
                start = i
                break
        else:
            i += 1
    if start < len(text):
        runs.append(text[start:])
    return runs


def find_matches(text, words, qstrs, qstr_lens):
    """For each position, the (length, symbol, extra bits) options besides the plain character."""
    opts = [[] for _ in text]
    for wi, w in enumerate(words):
        start = text.find(w)
        while start >= 0:
            opts[start].append((len(w), 128 + wi, None))
            start = text.find(w, start + 1)
    for i in range(len(text)):
        for length in qstr_lens:
            if i + length > len(text):
                break
            q = qstrs.get(text[i:i + length])
            if q is not None:
                opts[i].append((length, QSTR_ESCAPE, q))
    return opts


def parse(text, opts, costs):
    """Cheapest split of text into symbols under the given per-table code lengths."""
    n = len(text)
    best = [0.0] * (n + 1)
    choice = [None] * n
    for i in range(n - 1, -1, -1):
        cost = costs[table_at(text, i)]
        c = ord(text[i])
        best[i] = cost(c) + best[i + 1]
        choice[i] = (1, c, None)
        for length, sym, q in opts[i]:
            v = cost(sym) + (QSTR_BITS if q is not None else 0) + best[i + length]
            if v < best[i]:
                best[i] = v
                choice[i] = (length, sym, q)
    tokens, i = [], 0
    while i < n:
        length, sym, q = choice[i]
        tokens.append((i, sym, q))
        i += length
    return tokens


def huffman_lengths(freqs):
    """Code lengths of at most MAX_CODE_LEN bits; flattens the frequencies until the limit holds."""
    if len(freqs) == 1:
        return {next(iter(freqs)): 1}
    bias = 0
    while True:
        heap = [(f + bias, i, [s]) for i, (s, f) in enumerate(sorted(freqs.items()))]
        heapq.heapify(heap)
        depth = {s: 0 for s in freqs}
        tie = len(heap)
        while len(heap) > 1:
            f1, _, s1 = heapq.heappop(heap)
            f2, _, s2 = heapq.heappop(heap)
            for s in s1 + s2:
                depth[s] += 1
            heapq.heappush(heap, (f1 + f2, tie, s1 + s2))
            tie += 1
        if max(depth.values()) <= MAX_CODE_LEN:
            return depth
        bias = bias * 2 + 1


def build_tables(freq_per_table):
    """Canonical codes per table: (symbols in canonical order, counts per length, code of each symbol)."""
    tables = []
    for freqs in freq_per_table:
        if not freqs:
            tables.append(([], [0] * MAX_CODE_LEN, {}))
            continue
        lens = huffman_lengths(freqs)
        order = sorted(lens, key=lambda s: (lens[s], s))
        counts = [0] * MAX_CODE_LEN
        codes = {}
        code, length = 0, 1
        for s in order:
            while length < lens[s]:
                code <<= 1
                length += 1
            codes[s] = (code, length)
            counts[length - 1] += 1
            code += 1
        tables.append((order, counts, codes))
    return tables


def encode_all(texts, words, qstrs):
    qstr_lens = sorted({len(t) for t in qstrs})
    opts = [find_matches(t, words, qstrs, qstr_lens) for t in texts]
    costs = [lambda s: 5.0 if s < 128 else 6.0] * NUM_TABLES
    for _ in range(3):
        parsed = [parse(t, o, costs) for t, o in zip(texts, opts)]
        freq = [Counter() for _ in range(NUM_TABLES)]
        for t, toks in zip(texts, parsed):
            for pos, sym, _ in toks:
                freq[table_at(t, pos)][sym] += 1
        tables = build_tables(freq)
        costs = [make_cost(tab[2]) for tab in tables]
    return parsed, tables


def make_cost(codes):
    return lambda s: codes[s][1] if s in codes else MAX_CODE_LEN + 2.0


def pack(text, tokens, tables):
    bits = []
    for pos, sym, q in tokens:
        code, length = tables[table_at(text, pos)][2][sym]
        bits += [(code >> (length - 1 - k)) & 1 for k in range(length)]
        if q is not None:
            bits += [(q >> (QSTR_BITS - 1 - k)) & 1 for k in range(QSTR_BITS)]
    bits += [0] * (-len(bits) % 8)
    return bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))


def expand(record, tables_flat, qstr_texts):
    """The firmware's decoder, step for step; the build checks every record with it."""
    lengths, values_offset, values, wlencount, words = tables_flat
    out = bytearray()
    total = record[0]
    bitpos = 8

    def bit():
        nonlocal bitpos
        b = (record[bitpos // 8] >> (7 - bitpos % 8)) & 1
        bitpos += 1
        return b

    def put(s):
        n = s - 128
        if n < 0 or n >= sum(wlencount):
            out.extend(chr(s).encode("utf-8"))
            return
        pos, length = 0, WORD_MIN_LEN
        for k, cnt in enumerate(wlencount):
            if n < cnt:
                break
            n -= cnt
            pos += cnt * length
            length += 1
        for b in words[pos + n * length:pos + (n + 1) * length]:
            put(b)

    while len(out) < total:
        t = CLASS_MAP[char_class(out[-1] if out else None)]
        counts = lengths[t * MAX_CODE_LEN:(t + 1) * MAX_CODE_LEN]
        code, i, bound, seen = 0, 0, counts[0], counts[0]
        while True:
            code = 2 * code + bit()
            i += 1
            if code < bound:
                break
            bound = 2 * bound + counts[i]
            seen += counts[i]
        sym = values[values_offset[t] + seen - bound + code]
        if sym == QSTR_ESCAPE:
            q = 0
            for _ in range(QSTR_BITS):
                q = 2 * q + bit()
            out += qstr_texts[q].encode("utf-8")
        else:
            put(sym)
    return bytes(out)


def encode(ordered, qstr_list, max_words):
    """Dictionary, tables and records for the texts (bytes, in record order)."""
    texts = [t.decode("utf-8") for t in ordered]
    qstrs = {}
    for number, q in enumerate(qstr_list[:1 << QSTR_BITS]):
        if q is not None and len(q) >= 3 and q.isascii() and q not in qstrs:
            qstrs[q] = number

    words = choose_words(texts, max_words)
    parsed, tables = encode_all(texts, words, qstrs)
    used = {sym for toks in parsed for _, sym, _ in toks if sym >= 128}
    words = [w for i, w in enumerate(words) if 128 + i in used]  # drop words the parse never chose
    words.sort(key=lambda w: (len(w), w))
    parsed, tables = encode_all(texts, words, qstrs)

    wlencount = [sum(1 for w in words if len(w) == n) for n in range(WORD_MIN_LEN, WORD_MAX_LEN + 1)]
    lengths, values, values_offset = [], [], []
    for order, counts, _ in tables:
        values_offset.append(len(values))
        values += order
        lengths += counts
    values_offset.append(len(values))
    flat = (lengths, values_offset, values, wlencount, "".join(words).encode("ascii"))
    records = [bytes([len(b)]) + pack(t, toks, tables) for t, b, toks in zip(texts, ordered, parsed)]
    return words, flat, records


def c_string(data):
    return '"' + "".join(chr(b) if 32 <= b < 127 and chr(b) not in '"\\?' else "\\%03o" % b for b in data) + '"'


def c_bytes(data):
    return ",".join("0x%02x" % b for b in data)


def write_if_changed(path, text):
    try:
        with open(path) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, path)


def generate(found, qstr_list, out_dir):
    for text, where in found.items():
        if len(text) > MAX_TEXT_LEN:
            raise TextError("%s: message is %d bytes long; at most %d are allowed: %r"
                            % (where, len(text), MAX_TEXT_LEN, text[:60]))
    ordered = sorted(found)  # by bytes, so that the outputs do not depend on the order of the sources
    texts = []
    for b in ordered:
        try:
            texts.append(b.decode("utf-8"))
        except UnicodeDecodeError:
            raise TextError("%s: the message is not valid UTF-8" % found[b])
    high = sorted({ord(c) for t in texts for c in t if ord(c) >= 128})
    for t, b in zip(texts, ordered):
        bad = [c for c in t if ord(c) > 255 or ord(c) in (0, QSTR_ESCAPE)]
        if bad:
            raise TextError("%s: character U+%04X cannot be stored in a message" % (found[b], ord(bad[0])))
    # Characters 128..255 are symbols of their own, so the word symbols must end below the lowest one.
    max_words = min(MAX_WORDS, (high[0] - 128) if high else MAX_WORDS)

    words, flat, records = encode(ordered, qstr_list, max_words)
    for b, rec in zip(ordered, records):
        if expand(rec, flat, qstr_list) != b:
            raise TextError("%s: the encoded message does not expand to its text" % found[b])
    lengths, values_offset, values, wlencount, words_blob = flat

    # The records are the template members that QN_ERROR_TEXT names, one per text; the texts' table is for
    # the tests only (no firmware source includes it, so a new text recompiles nothing but the records).
    handles = ["&qn_rom_text<qn_text_literal(%s)>::record" % c_string(b) for b in ordered]
    h = ["// Generated by tools/maketranslationdata.py from the QN_ERROR_TEXT literals of the sources.",
         "// Every collected text with its handle, for the tests; the image holds only the records.",
         "#pragma once",
         '#include "py/qntext.h"', "",
         "typedef struct _qn_rom_text_entry_t {",
         "    const char *text;",
         "    uint16_t len;",
         "    qn_rom_error_text_t handle;",
         "} qn_rom_text_entry_t;", "",
         "inline constexpr qn_rom_text_entry_t qn_rom_texts[] = {"]
    h += ["    {%s, %d, %s}," % (c_string(b), len(b), handles[i]) for i, b in enumerate(ordered)]
    h += ["};", "inline constexpr size_t qn_rom_texts_count = %d;" % len(ordered), ""]

    r = ["// Generated by tools/maketranslationdata.py: the compressed message records.",
         '#include "py/qntext.h"', ""]
    for b, rec in zip(ordered, records):
        tail = (", {%s}" % c_bytes(rec[1:])) if len(rec) > 1 else ""
        r.append("template <> const compressed_string_t qn_rom_text<qn_text_literal(%s)>::record = {%d%s};"
                 % (c_string(b), rec[0], tail))
    r.append("")

    t = ["// Generated by tools/maketranslationdata.py: the message decoding tables (%d texts, %d bytes of"
         % (len(ordered), sum(len(b) for b in ordered)),
         "// text in %d bytes of records)." % sum(len(x) for x in records),
         "#pragma once", "",
         "#define TRANSLATION_CODE_TABLES (%d)" % NUM_TABLES,
         "#define TRANSLATION_WORD_COUNT (%d)" % len(words),
         "static const uint8_t class_map[7] = {%s};" % ",".join(map(str, CLASS_MAP)),
         "static const uint8_t lengths[%d] = {%s};" % (len(lengths), ",".join(map(str, lengths))),
         "static const uint16_t values_offset[%d] = {%s};" % (len(values_offset), ",".join(map(str, values_offset))),
         "static const uint8_t values[%d] = {%s};" % (max(1, len(values)), ",".join(map(str, values)) or "0"),
         "static const uint8_t wlencount[%d] = {%s};" % (len(wlencount), ",".join(map(str, wlencount))),
         "static const uint8_t words[%d] = {%s};" % (max(1, len(words_blob)), c_bytes(words_blob) or "0"),
         ""]
    write_if_changed(os.path.join(out_dir, "compressed_texts.h"), "\n".join(h))
    write_if_changed(os.path.join(out_dir, "compressed_records.cpp"), "\n".join(r))
    write_if_changed(os.path.join(out_dir, "compressed_tables.h"), "\n".join(t))


def main():
    qstr_list_path, out_dir = sys.argv[1:3]
    try:
        found = scan(sys.argv[3:])
        with open(qstr_list_path) as f:
            qstr_list = json.load(f)
        # Encoding is the slow part: skip it when the texts, the names and this tool are as last time.
        key = hashlib.sha256()
        for part in [open(__file__, "rb").read(), json.dumps(qstr_list).encode()] + sorted(found):
            key.update(len(part).to_bytes(4, "little") + part)
        stamp = os.path.join(out_dir, "compressed_texts.key")
        outputs = ["compressed_texts.h", "compressed_records.cpp", "compressed_tables.h"]
        try:
            with open(stamp) as f:
                same = f.read() == key.hexdigest()
        except OSError:
            same = False
        if same and all(os.path.exists(os.path.join(out_dir, o)) for o in outputs):
            return
        generate(found, qstr_list, out_dir)
        write_if_changed(stamp, key.hexdigest())
    except TextError as e:
        sys.exit("maketranslationdata: error: %s" % e)


if __name__ == "__main__":
    main()
