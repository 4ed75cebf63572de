# busio.UART over a loopback wire and an echoing device: lines and reads with time-outs, in_waiting, a full
# receive buffer, 0x03 as data, mismatched settings, pins and controllers in use, the argument errors.
import board, busio, digitalio, microcontroller, time

u = busio.UART(board.GP0, board.GP1, baudrate=115200, timeout=0.25)
print(u.baudrate, u.timeout)
print(u.write(b"first line\n\x03second\n"))
time.sleep(0.05)
print("waiting", u.in_waiting)
print(u.readline(), u.readline())
# Nothing more comes: read waits its time-out for the next byte, then returns what it has.
u.write(b"abc")
t = time.monotonic()
got = u.read(10)
print(got, time.monotonic() - t >= 0.24)  # within the clocks' resolution
t = time.monotonic()
print(u.read(1), u.readline(), time.monotonic() - t >= 0.49)
buf = bytearray(8)
u.write(b"12345")
print(u.readinto(buf), buf)
print(u.read(0))
u.timeout = 0
print(u.read(5), u.timeout)
u.timeout = 0.5
print(u.timeout)

# A full receive buffer drops what follows until a read takes something out.
u.deinit()
u = busio.UART(board.GP0, board.GP1, baudrate=230400, timeout=0.1, receiver_buffer_size=8)
u.write(b"0123456789abcdef")
time.sleep(0.05)
print("full", u.in_waiting, u.read(100))
u.write(b"XY")
time.sleep(0.05)
print(u.read(100))
u.write(b"drop me")
time.sleep(0.05)
u.reset_input_buffer()
print(u.in_waiting, u.read(4))
# With interrupts masked the line goes on: a write longer than the transmit FIFO finishes.
microcontroller.disable_interrupts()
print(u.write(b"x" * 100))
microcontroller.enable_interrupts()
time.sleep(0.05)
print(u.in_waiting > 0)
u.deinit()

# The echo works at 19200 8N1: at those settings it answers, at others its answer is garbage or
# missing bytes.
e = busio.UART(board.GP4, board.GP5, baudrate=19200, timeout=0.2)
e.write(b"echo\n")
print(e.readline())
e.baudrate = 9600
e.write(b"\x55")
print(e.read(10) != b"\x55", e.baudrate)
e.baudrate = 19200
e.write(b"ok")
print(e.read(2))
e.deinit()
# With even parity the echo (no parity) reads the parity bit as its stop bit: 0x01's is high and passes,
# 0x03's is low, a framing error, and is not echoed; the answer then lacks the parity the board expects,
# but the board, like the port's driver, passes characters on whatever their errors.
e = busio.UART(board.GP4, board.GP5, baudrate=19200, parity=busio.UART.Parity.EVEN, timeout=0.2)
e.write(b"\x01\x03\x01")
print(e.read(10))
e.deinit()

# Pins and controllers.
u = busio.UART(board.GP0, board.GP1)
try:
    digitalio.DigitalInOut(board.GP1)
except ValueError as ex:
    print(ex)
try:
    busio.UART(board.GP12)  # UART0 again
except ValueError as ex:
    print(ex)
with busio.UART(board.GP4, None) as only_tx:  # UART1, transmit only
    print(only_tx.write(b"x"))
try:
    only_tx.write(b"x")
except ValueError as ex:
    print(ex)
u.deinit()
u.deinit()
with busio.UART(rx=board.GP13) as only_rx:
    print(only_rx.in_waiting)
d = digitalio.DigitalInOut(board.GP1)
d.deinit()

def error(f, *args, **kwargs):
    try:
        f(*args, **kwargs)
        print("no error")
    except Exception as ex:
        print(type(ex).__name__, ex)

error(busio.UART, board.GP0, board.GP0)
error(busio.UART)
error(busio.UART, board.GP0, bits=7)
error(busio.UART, board.GP0, bits=10)
error(busio.UART, board.GP0, stop=3)
error(busio.UART, board.GP0, receiver_buffer_size=0)
error(busio.UART, board.GP0, timeout=101)
error(busio.UART, board.GP0, timeout=-0.5)
error(busio.UART, board.GP0, timeout=float("nan"))
error(busio.UART, board.GP0, timeout="1")
error(busio.UART, board.GP0, baudrate=0)
error(busio.UART, board.GP0, baudrate=50)
error(busio.UART, board.GP0, rs485_dir=board.GP3)
error(busio.UART, board.GP0, board.GP5)
error(busio.UART, board.GP2)
error(busio.UART, 0)
error(busio.UART, board.GP0, board.GP1, board.GP2)
with busio.UART(board.GP0, timeout=100.9) as t:
    print(t.timeout > 100)
    error(setattr, t, "timeout", -1)
    error(setattr, t, "baudrate", 0)
    error(setattr, t, "baudrate", 50)  # below the controller's slowest rate
    print(t.baudrate)
print(busio.UART.Parity.EVEN, busio.UART.Parity.ODD)

# A Python subclass is a UART.
class Port(busio.UART):
    def hello(self):
        self.write(b"hi from " + type(self).__name__.encode())
        return self.read(100)


p = Port(board.GP0, board.GP1, baudrate=115200, timeout=0.1)
print(p.hello(), p.in_waiting, p.baudrate)
p.deinit()
error(p.read, 1)
