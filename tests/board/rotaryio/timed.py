# Turns at board times from the world file (one detent a second, alternately): each turn moves the position
# by one with the default divisor and by four with divisor 1, in alternating directions.
import board, rotaryio, time


def turns(enc, n):
    # The change each of the next n turns makes: a turn takes a few ms, the next comes a second later.
    seen = []
    for _ in range(n):
        last = enc.position
        while enc.position == last:
            pass
        time.sleep(0.3)
        seen.append(enc.position - last)
    return seen


enc = rotaryio.IncrementalEncoder(board.GP6, board.GP7)
steps = turns(enc, 3)
print(sorted(set(steps)), steps[0] == -steps[1] == steps[2])
enc.divisor = 1
steps = turns(enc, 2)
print(sorted(set(steps)), steps[0] == -steps[1])
