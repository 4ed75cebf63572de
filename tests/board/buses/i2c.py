# busio.I2C from pins against the world's register file: scan, the transfers and their slices, the
# lock rules, errors with their errno, deinit and the pins given back.
import array
import board
import busio
import digitalio


def attempt(label, fn, *args, **kw):
    try:
        print(label, fn(*args, **kw))
    except Exception as e:
        print(label, type(e).__name__, e, getattr(e, "errno", ""))


i2c = busio.I2C(board.GP5, board.GP4)
attempt("scan without lock", i2c.scan)
print("lock", i2c.try_lock(), "again", i2c.try_lock())
print("scan", [hex(a) for a in i2c.scan()])
print("probe", i2c.probe(0x40), i2c.probe(0x41), i2c.probe(0x140))

buf = bytearray(4)
i2c.writeto_then_readfrom(0x40, b"\x00", buf)
print("registers", buf.hex())
i2c.writeto(0x40, b"\x02\xbb\xcc")
i2c.writeto(0x40, b"\x00")
i2c.readfrom_into(0x40, buf)
print("after write", buf.hex())
# slices: start/end in items of the buffer (two bytes each for 'H'), negative ends from the back
words = array.array("H", [0, 0, 0])
i2c.writeto_then_readfrom(0x40, b"\x00\x00\x01", words, out_start=2, out_end=3, in_start=1)
print("words", [hex(w) for w in words])
part = bytearray(b"xxxxxx")
i2c.writeto_then_readfrom(0x40, b"\x01", part, in_start=-4, in_end=-1)
print("part", part)
i2c.writeto(0x40, b"\x07\x77\x66", end=2)  # 0x66 not sent: register 0 (read-only) untouched
i2c.writeto_then_readfrom(0x40, b"\x07", buf, in_end=2)
print("wrap", buf.hex())
attempt("read-only register", i2c.writeto, 0x40, b"\x00\x99")
attempt("absent address", i2c.writeto, 0x41, b"\x00")
attempt("absent read", i2c.readfrom_into, 0x41, buf)
attempt("bare address write", i2c.writeto, 0x40, b"")
attempt("empty read slice", i2c.readfrom_into, 0x40, buf, start=5, end=5)
attempt("empty in_buffer", i2c.writeto_then_readfrom, 0x40, b"\x00", bytearray(0))
attempt("not a buffer", i2c.writeto, 0x40, 5)
attempt("read into bytes", i2c.readfrom_into, 0x40, b"abc")
attempt("other bus", i2c.probe, 0x20)
i2c.unlock()
i2c.unlock()
attempt("write after unlock", i2c.writeto, 0x40, b"\x00")
print("lock after unlock", i2c.try_lock())
i2c.unlock()

# construction: pins that form no bus, pins in use, a controller already taken
attempt("pin in use", busio.I2C, board.GP5, board.GP6)
attempt("controller taken", busio.I2C, board.GP1, board.GP0)
attempt("not a pin", busio.I2C, 5, board.GP0)
attempt("no sda", busio.I2C, board.GP1)
with busio.I2C(board.GP3, board.GP2, frequency=400000) as other:
    other.try_lock()
    print("i2c1 scan", [hex(a) for a in other.scan()])
print("GP2 free after with", digitalio.DigitalInOut(board.GP2).deinit() is None)

i2c.deinit()
i2c.deinit()
for name in ("scan", "try_lock", "unlock"):
    attempt("deinited " + name, getattr(i2c, name))
attempt("deinited probe", i2c.probe, 0x40)
attempt("deinited writeto", i2c.writeto, 0x40, b"")
attempt("swapped pins", busio.I2C, board.GP4, board.GP5)
attempt("no such bus", busio.I2C, board.GP5, board.GP22)
pin = digitalio.DigitalInOut(board.GP4)
print("GP4 reusable", pin.value in (True, False))
pin.deinit()
again = busio.I2C(board.GP1, board.GP0)
again.try_lock()
print("GP1/GP0 scan", again.scan())
