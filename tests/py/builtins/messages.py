# Errors from compile(), exec(), eval(), type() and struct say what was wrong.
import struct

cases = [
    lambda: compile(1, "f", "exec"),
    lambda: compile("1", 1, "exec"),
    lambda: compile("1", "f", "bad"),
    lambda: exec(1),
    lambda: eval(1),
    lambda: exec("1", 1),
    lambda: eval("1", {}, 1),
    lambda: type("X", 1, {}),
    lambda: type(1, (), {}),
    lambda: type("X", (), 1),
    lambda: (5).to_bytes(-1, "big"),
    lambda: struct.pack_into("I", bytearray(8), -2 ** 31, 1),
    lambda: struct.pack_into("I", bytearray(8), 2 ** 31 - 1, 1),
    lambda: struct.unpack_from("I", b"abcd", 5),
    lambda: struct.unpack_from("I", b"abcd", -5),
]
for f in cases:
    try:
        f()
    except Exception as e:
        print(type(e).__name__, e)
