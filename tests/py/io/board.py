# The board's in-memory streams where they differ from the host's (compared with board.exp): io.open is
# the built-in open, positions are byte offsets also in text, and a write that cuts a character in two
# makes the text unreadable (UnicodeError) instead of yielding a broken str.
import io

print(io.open is open)
s = io.StringIO("é€x")
print(s.read(2), s.tell(), s.seek(0, 2))
s.seek(1)
s.write("a")
for op in (s.getvalue, lambda: (s.seek(0), s.read())):
    try:
        op()
    except UnicodeError:
        print("UnicodeError")
s.seek(0)
s.write("ab")
print(repr(s.getvalue()))
for whence in (1, 2):
    print(io.BytesIO(b"abcdef").seek(-2, whence) if whence == 2 else io.BytesIO(b"abc").seek(2, whence))
try:
    io.BytesIO(b"abc").seek(-5, 2)
except OSError as e:
    print("OSError", e.errno)
