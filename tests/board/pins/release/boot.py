# Claims pins and leaves them claimed: the end of this run must release them.
import board, digitalio
held = [digitalio.DigitalInOut(getattr(board, "GP%d" % i)) for i in range(23)]
held[0].switch_to_output(True)
with digitalio.DigitalInOut(board.A0):
    pass
