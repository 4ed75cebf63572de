# Every pin boot.py left claimed is free again in the next run, and a line it drove is no longer driven.
import board, digitalio
pins = [digitalio.DigitalInOut(getattr(board, "GP%d" % i)) for i in range(23)]
pins.append(digitalio.DigitalInOut(board.A0))
print(len(pins), pins[0].direction, pins[0].value)
pins[0].switch_to_input(pull=digitalio.Pull.DOWN)
print(pins[0].value)
