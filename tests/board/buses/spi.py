# busio.SPI from pins against the world's NOR flash and register file: configuration and its modes,
# the transfers, the flash's ID, program, erase and busy time, the lock rules and the errors.
import board
import busio
import digitalio
import time


def attempt(label, fn, *args, **kw):
    try:
        print(label, fn(*args, **kw))
    except Exception as e:
        print(label, type(e).__name__, e, getattr(e, "errno", ""))


cs = digitalio.DigitalInOut(board.GP17)
cs.switch_to_output(value=True)
spi = busio.SPI(board.GP18, MOSI=board.GP19, MISO=board.GP16)
attempt("write without lock", spi.write, b"\x9f")
print("lock", spi.try_lock(), "again", spi.try_lock())
print("frequency", spi.frequency)
spi.configure(baudrate=4000000)
print("frequency", spi.frequency)


def command(out, n_in=0, write_value=0):
    cs.value = False
    spi.write(out)
    data = bytearray(n_in)
    spi.readinto(data, write_value=write_value)
    cs.value = True
    return data


def status():
    return command(b"\x05", 1)[0]


print("jedec id", command(b"\x9f", 3).hex())
print("blank", command(b"\x03\x00\x10\x00", 4).hex())
command(b"\x02\x00\x10\x00hello")
print("program without write enable, status", status())
command(b"\x06")
print("write enabled, status", status())
command(b"\x02\x00\x10\x00hello")
print("programming, status", status())
command(b"\x03\x00\x10\x00", 5)  # ignored while busy
time.sleep(0.005)
print("done, status", status())
print("read", command(b"\x03\x00\x10\x00", 5))
print("fast read", command(b"\x0b\x00\x10\x01\x00", 4, write_value=0xff))
command(b"\x06")
command(b"\x02\x00\x10\x00\x00\xff")  # programming only clears bits
time.sleep(0.005)
print("bits cleared", command(b"\x03\x00\x10\x00", 5))
out = bytearray(b"\x03\x00\x10\x00\x00\x00")
into = bytearray(6)
cs.value = False
spi.write_readinto(out, into)
cs.value = True
print("write_readinto", into[4:])
command(b"\x06")
command(b"\x20\x00\x10\x00")
print("erasing, status", status())
time.sleep(0.03)
print("erased", command(b"\x03\x00\x10\x00", 5).hex(), "status", status())

attempt("unequal slices", spi.write_readinto, b"abc", bytearray(2))
attempt("equal slices", spi.write_readinto, b"abc", bytearray(4), in_end=3)
attempt("polarity 2", spi.configure, polarity=2)
attempt("phase -1", spi.configure, phase=-1)
attempt("bits 7", spi.configure, bits=7)
attempt("bits 16", spi.configure, bits=16)
attempt("positional", spi.configure, 100000)
attempt("empty write", spi.write, b"", start=1)
spi.unlock()
attempt("read after unlock", spi.readinto, bytearray(1))

# the register file samples in mode 3: only that mode reads its registers back
rcs = digitalio.DigitalInOut(board.GP13)
rcs.switch_to_output(value=True)
regs = busio.SPI(board.GP10, board.GP11, board.GP12)
regs.try_lock()
for polarity, phase in ((0, 0), (0, 1), (1, 0), (1, 1)):
    regs.configure(baudrate=1000000, polarity=polarity, phase=phase)
    got = bytearray(4)
    rcs.value = False
    regs.write_readinto(b"\x80\x00\x00\x00", got)
    rcs.value = True
    print("mode", polarity * 2 + phase, got[1:].hex())
rcs.value = False
regs.write(b"\x00\x11\x22")  # register 0 is read-only, register 1 takes 0x22
rcs.value = True
got = bytearray(3)
rcs.value = False
regs.write(b"\x80")
regs.readinto(got)
rcs.value = True
print("after write", got.hex())
regs.deinit()

attempt("no data pins", busio.SPI, board.GP10)
attempt("half duplex", busio.SPI, board.GP10, board.GP11, half_duplex=True)
attempt("not a bus", busio.SPI, board.GP10, board.GP3)
attempt("controller taken", busio.SPI, board.GP2, board.GP3)
attempt("pin in use", busio.SPI, board.GP18)
attempt("MOSI not a pin", busio.SPI, board.GP10, 3)
only_out = busio.SPI(board.GP10, MOSI=board.GP11)
only_out.try_lock()
only_out.write(b"\x01")
only_in = bytearray(2)
only_out.readinto(only_in)
print("no MISO reads", only_in.hex())
only_out.deinit()

spi.deinit()
spi.deinit()
print("try_lock deinited", spi.try_lock())
attempt("deinited frequency", lambda: spi.frequency)
attempt("deinited configure", spi.configure)
attempt("deinited write", spi.write, b"x")
again = busio.SPI(board.GP18, board.GP19)
print("reused", again.try_lock())
