# In-memory streams: writing over and past the end, reading by size and by line, seeking, iteration,
# the stream helpers that reach them (print's file=), closing and the errors of bad arguments.
import io

s = io.StringIO()
print("a", 1, 2.5, sep="-", end="!\n", file=s)
print(s.write("tail"), s.tell())
print(repr(s.getvalue()))

# Writing at the position overwrites; writing past the end extends.
s = io.StringIO("abcdef")
s.write("XY")
print(repr(s.getvalue()), s.tell())
s.seek(0, 2)
s.write("++")
print(repr(s.getvalue()))

# Reading: sizes, lines, the whole rest, and an empty result at the end.
s = io.StringIO("one\ntwo\n\nfour")
print(repr(s.read(2)), repr(s.readline()), repr(s.readline()), repr(s.readline()), repr(s.read()), repr(s.read()))
s.seek(0)
print(s.readlines())
print([line for line in io.StringIO("x\ny\n")])
s = io.StringIO("abcdefgh\n")
print(repr(s.readline(5)), repr(s.readline()))

# Characters, not bytes, for read(n) of text.
s = io.StringIO("aéb€c")
print(repr(s.read(3)), repr(s.read(1)), repr(s.read()))

b = io.BytesIO(b"\x00\x01\x02\x03")
print(b.read(3), b.read(5), b.read())
b.seek(1)
print(b.write(bytearray(b"ZZ")), b.getvalue(), b.tell())
b.seek(6)
b.write(b"!")
print(b.getvalue())  # the gap reads as zero bytes
buf = bytearray(3)
b.seek(0)
print(b.readinto(buf), buf)
print(b.truncate(2), b.getvalue(), b.tell())

with io.BytesIO(b"ctx") as f:
    print(f.read(), f.readable(), f.writable(), f.seekable())
print(f.closed, io.StringIO().closed)
for op in (lambda: f.read(), lambda: f.getvalue(), lambda: f.write(b"x"), f.readable, lambda: f.seek(0)):
    try:
        op()
    except ValueError:
        print("ValueError on closed stream")
f.close()  # a second close is harmless

for bad in (lambda: io.StringIO(b"bytes"), lambda: io.BytesIO("text"), lambda: io.StringIO().write(b"x"),
            lambda: io.BytesIO().write("x")):
    try:
        bad()
    except TypeError:
        print("TypeError")
