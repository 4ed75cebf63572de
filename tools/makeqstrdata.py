#!/usr/bin/env python3
"""Generates the built-in interned-string pools from the names the sources use.

Every QN_QSTR_<name> in the given sources is a built-in name. Names that are not identifiers are
listed in py/qstrdefs.txt (one per line, as text) and referred to in mangled form (see mangle()).
Outputs genhdr/qstrdefs.generated.h (the numbers), genhdr/qstrpools.generated.cpp (the pools) and a
JSON list of the texts in number order (for the message encoder, which escapes names by number).
Usage: makeqstrdata.py OUT_H OUT_CPP OUT_LIST QSTRDEFS_TXT SOURCE...
"""
import io
import json
import re
import sys

# The static pool: its order is fixed because compiled-bytecode files refer to these numbers.
STATIC_POOL = ["", "__dir__", "\n", " ", "*", "/", "<module>", "_", "__call__", "__class__",
    "__delitem__", "__enter__", "__exit__", "__getattr__", "__getitem__", "__hash__", "__init__",
    "__int__", "__iter__", "__len__", "__main__", "__module__", "__name__", "__new__", "__next__",
    "__qualname__", "__repr__", "__setitem__", "__str__", "ArithmeticError", "AssertionError",
    "AttributeError", "BaseException", "EOFError", "Ellipsis", "Exception", "GeneratorExit",
    "ImportError", "IndentationError", "IndexError", "KeyError", "KeyboardInterrupt", "LookupError",
    "MemoryError", "NameError", "NoneType", "NotImplementedError", "OSError", "OverflowError",
    "RuntimeError", "StopIteration", "SyntaxError", "SystemExit", "TypeError", "ValueError",
    "ZeroDivisionError", "abs", "all", "any", "append", "args", "bool", "builtins", "bytearray",
    "bytecode", "bytes", "callable", "chr", "classmethod", "clear", "close", "const", "copy", "count",
    "dict", "dir", "divmod", "end", "endswith", "eval", "exec", "extend", "find", "format",
    "from_bytes", "get", "getattr", "globals", "hasattr", "hash", "id", "index", "insert", "int",
    "isalpha", "isdigit", "isinstance", "islower", "isspace", "issubclass", "isupper", "items", "iter",
    "join", "key", "keys", "len", "list", "little", "locals", "lower", "lstrip", "main", "map",
    "quenlo", "next", "object", "open", "ord", "pop", "popitem", "pow", "print", "range", "read",
    "readinto", "readline", "remove", "replace", "repr", "reverse", "rfind", "rindex", "round",
    "rsplit", "rstrip", "self", "send", "sep", "set", "setattr", "setdefault", "sort", "sorted",
    "split", "start", "startswith", "staticmethod", "step", "stop", "str", "strip", "sum", "super",
    "throw", "to_bytes", "tuple", "type", "update", "upper", "utf-8", "value", "values", "write",
    "zip", "<dictcomp>", "<genexpr>", "<lambda>", "<listcomp>", "<setcomp>", "__abs__", "__add__",
    "__and__", "__bool__", "__complex__", "__contains__", "__delete__", "__divmod__", "__eq__",
    "__float__", "__floordiv__", "__ge__", "__get__", "__gt__", "__iadd__", "__invert__", "__isub__",
    "__le__", "__lshift__", "__lt__", "__matmul__", "__mod__", "__mul__", "__ne__", "__neg__",
    "__or__", "__pos__", "__pow__", "__radd__", "__rand__", "__rfloordiv__", "__rlshift__",
    "__rmatmul__", "__rmod__", "__rmul__", "__ror__", "__rpow__", "__rrshift__", "__rshift__",
    "__rsub__", "__rtruediv__", "__rxor__", "__set__", "__sub__", "__truediv__", "__xor__"]
assert len(STATIC_POOL) == 216  # entries 1..216; entry 0 is the no-string entry

SPECIAL = {"<": "_lt_", ">": "_gt_", "-": "_hyphen_", "*": "_star_", "/": "_slash_", " ": "_space_",
           ".": "_dot_", "\n": "_0x0a_"}


def mangle(text):
    out = []
    for ch in text:
        if ch.isalnum() and ch.isascii() or ch == "_":
            out.append(ch)
        else:
            out.append(SPECIAL.get(ch, "_0x%02x_" % ord(ch)))
    return "QN_QSTR_" + "".join(out)


def compute_hash(data):
    h = 5381
    for b in data:
        h = ((h * 33) ^ b) & 0xFFFFFFFF
    h &= 0xFF
    return h or 1


def c_escape(data):
    return "".join(chr(b) if 32 <= b < 127 and chr(b) not in '"\\?' else "\\%03o" % b for b in data)


def write_if_changed(path, text):
    """Leaves an unchanged output alone, so that a source edit without new names rebuilds nothing else."""
    try:
        with open(path) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w") as f:
        f.write(text)


def main():
    out_h, out_cpp, out_list, defs_file = sys.argv[1:5]
    sources = sys.argv[5:]
    explicit = {}
    with open(defs_file, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                text = bytes(line, "utf-8").decode("unicode_escape")
                explicit[mangle(text)] = text
    for text in STATIC_POOL:
        explicit.setdefault(mangle(text), text)

    used = set()
    name_re = re.compile(rb"\bQN_QSTR_(\w+)")
    for path in sources:
        with open(path, "rb") as f:
            for name in set(name_re.findall(f.read())):
                name = name.decode("ascii")
                if name == "number_of":
                    continue
                used.add(explicit.get("QN_QSTR_" + name, name))
    for text in explicit.values():
        used.add(text)
    static = set(STATIC_POOL)
    sorted_pool = sorted((t for t in used if t not in static), key=lambda t: t.encode("utf-8"))

    write_if_changed(out_h, header_text(STATIC_POOL + sorted_pool))
    write_if_changed(out_list, json.dumps([None] + STATIC_POOL + sorted_pool, indent=0) + "\n")
    write_if_changed(out_cpp, pools_text([("qn_qstr_const_pool_static", [None] + STATIC_POOL, False),
                                          ("qn_qstr_const_pool", sorted_pool, True)]))


def header_text(texts):
    h = io.StringIO()
    h.write("// Generated by tools/makeqstrdata.py: numbers of the built-in interned strings.\n")
    h.write("#pragma once\nenum {\n    QN_QSTRnull = 0,\n")
    for number, text in enumerate(texts, 1):
        h.write("    %s = %d,\n" % (mangle(text), number))
    h.write("    QN_QSTRnumber_of = %d,\n};\n" % (len(texts) + 1))
    h.write("#define QN_QSTR_STATIC_POOL_LEN (%d)\n" % (len(STATIC_POOL) + 1))
    return h.getvalue()


def pools_text(pools):
    c = io.StringIO()
    c.write("// Generated by tools/makeqstrdata.py: the constant interned-string pools.\n")
    c.write('#include "py/qstr.h"\n\n')
    prev = "nullptr"
    total = 0
    for name, texts, is_sorted in pools:
        blob = bytearray()
        offsets = []
        hashes = []
        for t in texts:
            data = b"" if t is None else t.encode("utf-8")
            offsets.append(len(blob))
            blob += data + b"\0"
            hashes.append(0 if t is None else compute_hash(data))
        offsets.append(len(blob))
        if len(blob) > 65535:
            sys.exit("makeqstrdata: the text block of %s exceeds 65535 bytes" % name)
        c.write("static const char %s_blob[] = \"%s\";\n" % (name, c_escape(blob[:-1])))
        c.write("static const qstr_offset_t %s_offsets[] = {%s};\n" % (name, ",".join(map(str, offsets))))
        c.write("static const qstr_hash_t %s_hashes[] = {%s};\n" % (name, ",".join(map(str, hashes))))
        # The sorted pool's alloc is the seed of the dynamic pools' growth (20, 40, 80, ...), not a capacity.
        alloc = 10 if is_sorted else len(texts)
        c.write("const qstr_pool_t %s = {%s, %d, %d, %d, %d, %s_hashes, nullptr, %s_blob, %s_offsets};\n\n"
                % (name, prev, total, int(is_sorted), alloc, len(texts), name, name, name))
        prev = "&" + name
        total += len(texts)
    return c.getvalue()


if __name__ == "__main__":
    main()
