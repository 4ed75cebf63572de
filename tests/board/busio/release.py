# Both UARTs, their pins and the encoder's pins, which boot.py left open, are free again in the next run.
import board, busio, digitalio, rotaryio
uarts = [busio.UART(board.GP12, board.GP13), busio.UART(board.GP8, board.GP9)]
pins = [digitalio.DigitalInOut(getattr(board, "GP%d" % i)) for i in (0, 1, 4, 5, 6, 7, 10, 11)]
print(len(uarts), len(pins), [u.baudrate for u in uarts])
