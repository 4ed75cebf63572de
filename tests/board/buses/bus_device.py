# halvern_bus_device over busio: the climate sensor read through I2CDevice with its CRC checked, the
# flash through SPIDevice with chip select, and the bus unlocked whenever a with block ends.
import board
import busio
import digitalio
import time
from halvern_bus_device.i2c_device import I2CDevice
from halvern_bus_device.spi_device import SPIDevice
import halvern_bus_device


def attempt(label, fn, *args, **kw):
    try:
        print(label, fn(*args, **kw))
    except Exception as e:
        print(label, type(e).__name__, e)


def crc8(data):
    crc = 0xFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x31) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def words(answer):
    for i in (0, 3):
        if crc8(answer[i:i + 2]) != answer[i + 2]:
            raise ValueError("CRC mismatch")
    return answer[0] << 8 | answer[1], answer[3] << 8 | answer[4]


print(halvern_bus_device.i2c_device.I2CDevice is I2CDevice)
i2c = busio.I2C(board.GP5, board.GP4)
attempt("nothing there", I2CDevice, i2c, 0x3C)
print("bus free after", i2c.try_lock())
i2c.unlock()
quiet = I2CDevice(i2c, 0x3C, probe=False)
sensor = I2CDevice(i2c, 0x44)
answer = bytearray(6)
with sensor:
    sensor.write(b"\xfd")
    time.sleep(0.01)
    sensor.readinto(answer)
t, h = words(answer)
print("temperature %.2f humidity %.2f" % (-45 + 175 * t / 65535, -6 + 125 * h / 65535))
with sensor:
    sensor.write_then_readinto(b"\x00\x89", answer, out_start=1)
print("serial %08x" % ((words(answer)[0] << 16) | words(answer)[1]))
with sensor:
    sensor.write(b"\xf6")
    attempt("read while measuring", sensor.readinto, answer)
try:
    with sensor:
        raise KeyError("body")
except KeyError:
    pass
print("unlocked after raise", i2c.try_lock())
i2c.unlock()
with quiet:
    attempt("absent device", quiet.write, b"\x00")
print("unlocked after absent", i2c.try_lock())
i2c.unlock()
attempt("address out of range", I2CDevice, i2c, 0x80)

cs = digitalio.DigitalInOut(board.GP17)
spi = busio.SPI(board.GP18, board.GP19, board.GP16)
attempt("chip select type", SPIDevice, spi, board.GP17)
flash = SPIDevice(spi, cs, baudrate=2000000, extra_clocks=12)
print("cs idle", cs.direction, cs.value)
with flash as bus:
    print("bus is spi", bus is spi, "selected", cs.value, "frequency", spi.frequency)
    bus.write(b"\x9f")
    jedec = bytearray(3)
    bus.readinto(jedec)
print("jedec", jedec.hex(), "cs after", cs.value)
with flash as bus:
    bus.write(b"\x06")
with flash as bus:
    bus.write(b"\x02\x00\x20\x00" + b"page")
time.sleep(0.002)
data = bytearray(4)
with flash as bus:
    bus.write(b"\x03\x00\x20\x00")
    bus.readinto(data)
print("read back", data)
try:
    with flash as bus:
        bus.write(b"\x05")
        raise OSError(5)
except OSError:
    pass
print("after raise: cs", cs.value, "unlocked", spi.try_lock())
spi.unlock()


class FakeBus:  # any object with busio's method names is a bus
    def __init__(self, fail):
        self.locked, self.fail, self.calls = False, fail, []

    def try_lock(self):
        was, self.locked = self.locked, True
        return not was

    def unlock(self):
        self.locked = False
        self.calls.append("unlock")

    def configure(self, **kw):
        self.calls.append(sorted(kw.items()))
        if self.fail:
            raise OSError(5)

    def write(self, buf):
        self.calls.append(bytes(buf))


fake = FakeBus(True)
attempt("configure raises in enter", SPIDevice(fake, baudrate=10).__enter__)
print("fake bus locked", fake.locked, fake.calls)
fake = FakeBus(False)
with SPIDevice(fake, polarity=1, phase=1, extra_clocks=12):
    pass
print("extra clocks", fake.calls)
attempt("polarity", SPIDevice, spi, None, polarity=2)
active_high = digitalio.DigitalInOut(board.GP20)
SPIDevice(spi, active_high, cs_active_value=True)
print("active-high idle level", active_high.value)
