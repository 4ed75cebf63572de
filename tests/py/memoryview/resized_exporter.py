# A bytearray may change size while a memoryview of it exists (CPython refuses with BufferError): the
# view re-reads the bytearray's storage, so it follows a move, and refuses once its items are gone.
g = bytearray(b"abcd")
gv = memoryview(g)[1:3]
g.extend(b"x" * 1000)
print(gv.tobytes(), gv[0])
del g[2:]
for op in (lambda: gv.tobytes(), lambda: gv[1], lambda: gv.tolist()):
    try:
        op()
        print("no error")
    except IndexError as e:
        print("shrunk", e)
