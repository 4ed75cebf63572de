# Holds blink.py's writes (with the board's clock before and after each) against the LED record.
import sys

STEP_US = 100 + 31  # the program reads the kernel clock (100 us ticks) in 1/32768 s steps
record = [line.split() for line in open(sys.argv[1])]
sets = [line.split() for line in open(sys.argv[2]) if line.startswith("set ")]
red = [(int(t), state) for t, name, state in record if name == "red"]
print("red transitions:", " ".join(s for _, s in red))
print("dark transitions:", " ".join(s for t, n, s in record if n == "dark"))
print("one transition per write:", len(red) == len(sets))
ok = all(int(b) - STEP_US <= t <= int(a) + STEP_US and s == ("on" if v == "1" else "off")
         for (t, s), (_, v, b, a) in zip(red, sets))
print("each transition within its write:", ok)
print("transitions at least 50 ms apart:", all(t2 - t1 >= 50000 - STEP_US for (t1, _), (t2, _) in zip(red, red[1:])))
