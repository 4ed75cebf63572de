#!/usr/bin/python3
# rotaryio.IncrementalEncoder on a world encoder turned through the control FIFO: for each divisor class
# (a detent per count, half and quarter detents, an odd divisor, one that never completes), turns both ways
# with contact bounce, then a position written mid-detent. A button on the FIFO tells the program when the
# turns are done (the FIFO is served in order, and each turn waits for the board's interrupts).
# Usage: encoder_test.py PATH-TO-korvane-sim
import os
import sys
import tempfile

from board_session import BoardSession, expect

TIMEOUT = 120

WORLD = """control = "board.ctl"
[[encoder]]
name = "knob"
a = "GP10"
b = "GP11"
bounce = 2
step_us = 200
[[button]]
name = "done"
pin = "GP12"
"""

PROGRAM = """import board, digitalio, rotaryio
enc = rotaryio.IncrementalEncoder(board.GP10, board.GP11)
done = digitalio.DigitalInOut(board.GP12)
done.switch_to_input(pull=digitalio.Pull.UP)
print("divisor", enc.divisor, "position", enc.position)
while True:
    line = input()
    if line == "end":
        break
    enc.divisor = int(line)
    enc.position = 0
    print("ready")
    while done.value:
        pass
    print(enc.position)
    while not done.value:
        pass
enc.deinit()
print("deinit", enc.deinit())
"""

# (divisor, turns in detents, expected position). One detent is four quarter steps.
CASES = [
    (4, [3, -1], 2),
    (4, [-2, 5, -5], -2),
    (2, [3, -1], 4),
    (1, [3, -1], 8),
    (3, [3], 4),        # 12 quarter steps
    (127, [31, 1], 1),  # 128 quarter steps
    (127, [-30], 0),
]


def main():
    exe = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as workdir, BoardSession(exe, workdir, WORLD, PROGRAM) as board:
        expect(board.line() == "divisor 4 position 0", "the start")
        with open(os.path.join(workdir, "board.ctl"), "w") as ctl:
            for divisor, turns, position in CASES:
                board.send(b"%d\n" % divisor)
                got = board.line()  # the console echoes the line input() read
                expect(got == str(divisor), "echo %r" % got)
                expect(board.line() == "ready", "ready")
                ctl.write("".join("turn knob %d\n" % t for t in turns) + "press done\n")
                ctl.flush()
                got = board.line()
                expect(got == str(position), "divisor %d, turns %s: position %s, expected %d" %
                       (divisor, turns, got, position))
                ctl.write("release done\n")
                ctl.flush()
        board.send(b"end\n")
        board.line()
        expect(board.line() == "deinit None", "deinit")
        status = board.finish(TIMEOUT)
        expect(status == 0, "status %d" % status)
    print("ok")


if __name__ == "__main__":
    main()
