# The non-volatile bytes: reads, writes, the refused forms; they survive microcontroller.reset() (this
# program runs again after it) and a power cycle (nvm.then.py).
import array, microcontroller

nvm = microcontroller.nvm


def tries(stmt):
    try:
        exec(stmt, {"nvm": nvm, "array": array})
        print(stmt, "-> done")
    except Exception as e:
        print(stmt, "->", type(e).__name__, e)


if nvm[100] != 0x5A:
    print(len(nvm), bool(nvm), type(nvm), nvm[0], nvm[-1])
    tries('nvm[0:3] = b"ab"')
    tries('nvm[0] = 256')
    tries('nvm[0] = -1')
    tries("nvm[0] = 'a'")
    tries('nvm[::2]')
    tries('nvm[::2] = bytes(2048)')
    tries('nvm[4096]')
    tries('nvm[-4097] = 1')
    tries('nvm[0:2] = [1, 2]')
    tries("nvm[0:2] = array.array('H', [1, 2])")
    tries("nvm[0:2] = 'ab'")
    tries('del nvm[0]')
    # Slices are clipped to the area like any sequence's: nothing is written beyond it.
    tries("nvm[4095:5000] = b'xy'")
    nvm[4094:5000] = b"yz"
    nvm[-3] = 7
    print(nvm[4090:], nvm[4093], len(nvm[5000:6000]))
    nvm[0:5] = b"hello"
    nvm[5:8] = bytearray(b"abc")
    nvm[8:10] = memoryview(b"!!")
    nvm[10:12] = array.array("b", [-1, 65])
    nvm[0:4096] = nvm[0:4096]  # the whole area in one write
    print(nvm[0:12])
    nvm[100] = 0x5A
    print(microcontroller.cpu.reset_reason)
    microcontroller.reset()
else:
    print("after reset:", microcontroller.cpu.reset_reason, nvm[0:12], nvm[4090:])
    nvm[100] = 0
